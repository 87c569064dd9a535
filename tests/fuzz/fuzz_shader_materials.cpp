// Shader-material XML: the document rules, the flag words, the pairing of
// vertex and fragment shaders and the bone-count token over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Common/System/Logging.h"
#include "Rendering/Renderer/EngineRenderer.h"
#include "Rendering/Shaders/ShaderMaterial.h"

// Loads shader materials from the input and traps if an accepted definition breaks a rule the
// renderer relies on. The flag parser and the bone-count replacement also run on the raw text, so
// they are reached even when the document is rejected.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  trelvo::setGlobalLogLevel(3);
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<trelvo::ShaderMaterialDefinition> definitions;
  if (trelvo::EngineRenderer::loadShaderMaterialsFromString(text, definitions)) {
    for (const trelvo::ShaderMaterialDefinition& d : definitions) {
      // An accepted definition has a name, exactly one non-empty pass, and type 0 or 1.
      if (d.name.empty() || d.passes.size() != 1 || d.passes[0].empty() || (d.type != 0 && d.type != 1))
        __builtin_trap();
      for (const auto& entry : d.passes[0]) {
        for (const trelvo::ShaderSource* s : {&entry.second.first, &entry.second.second}) {
          // Exactly one of file and text must be set; both set or both empty trips the trap.
          if (s->file.empty() == s->text.empty()) __builtin_trap();
          trelvo::replaceMaxBonesToken(s->text);
        }
      }
    }
  }
  trelvo::ESHADER_FLAGS flags;
  // Flag words are parsed from the first 256 characters at most.
  trelvo::ShaderMaterialFlags::parse(text.substr(0, 256), flags);
  trelvo::replaceMaxBonesToken(text);
  return 0;
}
