#ifndef MESHPRESS_MODELBUDGET_H
#define MESHPRESS_MODELBUDGET_H

// What one model may cost the converter, checked on the file's text before
// the importer reads it: a model above the budget is refused with the reason
// instead of taking the memory, the time or the stack of the process.
//
// COLLADA: the node graph (nested nodes and instance_node references) must be
// free of cycles and at most kMaxNodeDepth deep; the expanded node count,
// materials, images and float values are bounded. OBJ: positions, groups and
// objects, and the materials and texture maps of every MTL file it names
// (counted once per mtllib line that names them).

#include <string>
#include <vector>

namespace meshpress {

struct ModelBudget {
    unsigned long long maxNodes = 65536;
    unsigned long long maxNodeDepth = 1024;
    unsigned long long maxMaterials = 4096;
    unsigned long long maxTextures = 4096;
    // Positions (OBJ "v" lines, COLLADA float values / 3).
    unsigned long long maxVertices = 1ull << 22;
};

struct BudgetCheck {
    // Empty when the model is within the budget; otherwise what is wrong, as
    // one sentence without the file name.
    std::string problem;
    // Things worth a warning that do not stop the conversion (a material
    // file that is missing), each a sentence.
    std::vector<std::string> warnings;
};

// Checks the model file (UTF-8 path) by its extension; FBX and DXF files and
// files that cannot be read pass (the importer reports those).
BudgetCheck checkModelBudget(const std::string& modelPath, const ModelBudget& budget = ModelBudget());

// The checks on text already in memory (the fuzz target and tests).
BudgetCheck checkColladaText(const char* data, std::size_t size, const ModelBudget& budget);
// `folder` is where the MTL files named by the text are looked for (with a
// trailing '/', or empty); `defaultMtl` the file tried when one is missing.
BudgetCheck checkObjText(const char* data, std::size_t size, const std::string& folder, const std::string& defaultMtl,
                         const ModelBudget& budget);

}  // namespace meshpress

#endif
