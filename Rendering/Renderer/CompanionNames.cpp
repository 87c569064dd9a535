#include "Rendering/Renderer/CompanionNames.h"

namespace trelvo {

namespace {

// ASCII: the engine's wide names are made from these unit by unit.
const char* const kSuffixes[CompanionNames::kLayers] = {"", "_normal", "_specular", "_reflective"};
const char* const kExtensionNames[CompanionNames::kExtensions] = {".jpg", ".png", ".bmp"};

}  // namespace

std::string CompanionNames::withoutExtension(std::string path)
{
    const std::size_t dot = path.find_last_of('.');
    const std::size_t slash = path.find_last_of("/\\");
    if (dot != std::string::npos && (slash == std::string::npos || slash < dot))
        path.erase(dot);
    return path;
}

void CompanionNames::prepareForTexture(const vela::io::path& textureName)
{
    if (made && fromTexture && textureName == texture)
        return;
    prepare(withoutExtension(vela::io::toNativePath(textureName)));
    texture = textureName;
    fromTexture = true;
}

void CompanionNames::prepare(const std::string& nativeBase)
{
    fromTexture = false;
    if (made && nativeBase == base)
        return;
    made = false;
    base = nativeBase;
    // The base is decoded once; suffix and extension are ASCII and decode as
    // themselves after it, unless the base holds a zero byte, where decoding
    // (and so every candidate) ends.
    const vela::io::path decoded = vela::io::fromNativePath(base.c_str(), base.size());
    const bool extendable = base.find('\0') == std::string::npos;
    namesExact = extendable && vela::io::toNativePath(decoded) == base;
    const std::size_t slash = base.rfind('/');
    baseFolder = slash == std::string::npos ? std::string() : base.substr(0, slash + 1);
    const std::string stem = base.substr(slash == std::string::npos ? 0 : slash + 1);
    for (int c = 0; c < kLayers; ++c)
        for (int e = 0; e < kExtensions; ++e) {
            vela::io::path& name = wide[c][e];
            name = decoded;
            if (extendable) {
                name.append(vela::io::path(kSuffixes[c]));
                name.append(vela::io::path(kExtensionNames[e]));
            }
            if (namesExact)
                native[c][e].assign(stem).append(kSuffixes[c]).append(kExtensionNames[e]);
            else
                native[c][e].clear();
        }
    made = true;
}

}  // namespace trelvo
