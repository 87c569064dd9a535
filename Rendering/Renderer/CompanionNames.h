// The names of the companion files of a texture base: for each of the first
// four layers a suffix ("", "_normal", "_specular", "_reflective") and for
// each the image extensions in the order they are tried, as the engine's
// wide names and as native file names in the base's folder. Made for one base
// at a time; the next load of a model with the same texture reuses them.
#pragma once

#include "engine/io/path.h"

#include <string>

namespace trelvo {

class CompanionNames {
public:
    static constexpr int kLayers = 4;
    static constexpr int kExtensions = 3;

    // The names for nativeBase (a path without its extension), unless they
    // are made for it already.
    void prepare(const std::string& nativeBase);
    // The same for the base of a texture's name (the name without its
    // extension), unless they are made for that name already.
    void prepareForTexture(const vela::io::path& textureName);
    // "a/b.c" -> "a/b"; a name without an extension stays as it is.
    static std::string withoutExtension(std::string path);

    // The engine's name of a candidate. A base holding a zero byte decodes
    // only up to it, so every candidate is that decoded base.
    const vela::io::path& candidate(int layer, int extension) const { return wide[layer][extension]; }
    // Whether the wide names name exactly the native files below: the base
    // has no zero byte and decodes to text that encodes back as itself.
    bool exact() const { return namesExact; }
    // The candidate's file name in folder() (only while exact()).
    const std::string& fileName(int layer, int extension) const { return native[layer][extension]; }
    // The base's folder with its final "/" ("" for a bare name).
    const std::string& folder() const { return baseFolder; }

private:
    bool made = false;
    bool namesExact = false;
    std::string base;
    // The texture name base came from, while it did.
    bool fromTexture = false;
    vela::io::path texture;
    std::string baseFolder;
    vela::io::path wide[kLayers][kExtensions];
    std::string native[kLayers][kExtensions];
};

}  // namespace trelvo
