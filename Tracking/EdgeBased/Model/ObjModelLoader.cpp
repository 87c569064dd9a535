/*
 * Reads an OBJ file line by line into vertices and triangles and wraps them as buffer, mesh and
 * model. Parsing gathers vertices, faces, counters and rejected lines; after the last line come
 * the warnings, the decision on rejected lines, the check of vertex numbers and the construction.
 * With autoConvert off, a rejected line makes the result null; with it on, such lines are dropped,
 * flat vertices are padded with zeros and polygons are cut into triangles. Failures are logged and
 * returned as a null pointer, so callers have to test the result.
 */
#include "Tracking/EdgeBased/Model/ObjModelLoader.h"

#include "Common/System/Logging.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

namespace trelvo {
namespace tracking {
namespace scene {

namespace {

const size_t kLineBufferSize = 512;

// One line of at most kLineBufferSize - 1 bytes, the line feed included.
// false when no byte could be read.
bool readObjLine(IFileReader* reader, std::string& line) {
    line.clear();
    char ch = 0;
    // Bytes past the limit stay in the reader and begin the next call's line, which the caller
    // numbers as a line of its own.
    while (line.size() < kLineBufferSize - 1) {
        if (reader->read(&ch, 1) != 1) break;
        line.push_back(ch);
        if (ch == '\n') break;
    }
    // A last line without a line feed still counts, and a blank line holds at least its line feed,
    // so an empty string means there was no more input.
    return !line.empty();
}

bool isBlankChar(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Blank lines and comment lines carry nothing.
bool isSkippedLine(const std::string& line) {
    // The first non-blank character decides, so an indented # starts a comment too, while a #
    // after other text does not.
    for (char c : line) {
        if (!isBlankChar(c)) return c == '#';
    }
    return true;
}

// Splits at single spaces; empty pieces are dropped except the last one.
std::vector<std::string> splitTokens(const std::string& line) {
    std::vector<std::string> tokens;
    size_t start = 0;
    for (;;) {
        const size_t space = line.find(' ', start);
        if (space == std::string::npos) {
            // Pushed even when empty, so the result holds at least one token and the caller may
            // read tokens[0]. This piece also carries the line feed, if the line has one.
            tokens.push_back(line.substr(start));
            break;
        }
        if (space > start) tokens.push_back(line.substr(start, space - start));
        start = space + 1;
    }
    return tokens;
}

// A face's vertex reference: one to three "/"-separated parts, the first a
// non-zero integer (negative ones count back from the last vertex read).
struct VertexReference {
    bool valid = false;
    bool hasExtraParts = false;
    int32_t index = 0;
};

VertexReference parseReference(const std::string& token, size_t verticesSoFar) {
    VertexReference ref;
    size_t parts = 1;
    for (char c : token) {
        if (c == '/') ++parts;
    }
    // Empty parts count too: 7//5 has three parts and passes with index 7, while 7/1/2/3 is
    // returned as invalid. What follows the first slash is counted but never read.
    if (parts > 3) return ref;
    ref.hasExtraParts = parts > 1;

    const std::string first = token.substr(0, token.find('/'));
    const char* text = first.c_str();
    char* end = nullptr;
    // strtoll reports overflow through errno and never clears it, so an old value has to be wiped
    // first.
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    // end == text means no digits were found. Characters after the number are not looked at, which
    // lets a line's last token pass with its line feed. Zero is refused because OBJ numbering
    // starts at 1.
    if (end == text || errno == ERANGE || value < INT_MIN || value > INT_MAX || value == 0) return ref;
    long long number = value;
    // With 4 vertices read, -1 becomes 4 and -4 becomes 1. A reference too far back, such as -5,
    // becomes 0 and stays valid here; the range check in createMesh() rejects it.
    if (number < 0) number += static_cast<long long>(verticesSoFar) + 1;
    if (number < INT_MIN || number > INT_MAX) return ref;
    ref.index = static_cast<int32_t>(number);
    ref.valid = true;
    return ref;
}

struct IllegalLine {
    int lineNumber;
    std::string text;
};

struct Triangle {
    int32_t v[3];
};

}  // namespace

bool ObjModelLoader::supportsExtension(const std::string& extension) const {
    static const char kObj[] = "obj";
    if (extension.size() != 3) return false;
    for (size_t i = 0; i < 3; ++i) {
        // tolower() is undefined for negative values other than EOF, hence the cast.
        if (std::tolower(static_cast<unsigned char>(extension[i])) != kObj[i]) return false;
    }
    return true;
}

IntrusivePointer<IModel> ObjModelLoader::load(const RefCountedPtr<IFileReader>& reader) {
    // Warnings on, conversion off: one unknown command, flat vertex or non-triangular face makes
    // the load fail.
    return createMesh(reader, true, false);
}

IntrusivePointer<IModel> ObjModelLoader::createMesh(RefCountedPtr<IFileReader> reader, bool printWarnings,
                                                    bool autoConvert) {
    if (!reader || !reader->isOpen()) {
        logError("ObjMeshLoader::createMesh(): File not open.");
        return IntrusivePointer<IModel>();
    }
    const std::string path = reader->getPath().asUTF8();

    try {
        std::vector<Eigen::Vector3f> vertices;
        std::vector<Triangle> faces;
        std::vector<IllegalLine> illegal;
        int vertexCounter = 0, faceCounter = 0, materialCounter = 0, textureCounter = 0, normalCounter = 0;
        int parameterCounter = 0, smoothingCounter = 0, textureInFaceCounter = 0, nonTriangularCounter = 0;
        int createdTriangleCounter = 0, non3DVertexCounter = 0;

        std::string line;
        int lineNumber = 0;
        while (readObjLine(reader.get(), line)) {
            ++lineNumber;
            if (isSkippedLine(line)) continue;
            const std::vector<std::string> tokens = splitTokens(line);
            const std::string& command = tokens[0];
            const int tokenCount = static_cast<int>(tokens.size());

            if (command == "v") {
                if (tokenCount == 4) {
                    char c = 0;
                    float x = 0.f, y = 0.f, z = 0.f;
                    std::sscanf(line.c_str(), "%c %f %f %f", &c, &x, &y, &z);
                    vertices.emplace_back(x, y, z);
                    ++vertexCounter;
                } else if (tokenCount == 2 || tokenCount == 3) {
                    ++non3DVertexCounter;
                    if (!autoConvert) {
                        logError("ERROR while loading .obj-file '%s', line %i: illegal %iD vertex definition '%s'. "
                                 "Use 3D vertices or enable auto-obj-conversion.",
                                 path.c_str(), lineNumber, tokenCount - 1, line.c_str());
                        return IntrusivePointer<IModel>();
                    }
                    char c = 0;
                    float x = 0.f, y = 0.f;
                    std::sscanf(line.c_str(), "%c %f %f", &c, &x, &y);
                    // Missing coordinates become 0: "v 1 2" is stored as (1, 2, 0) and "v 1" as
                    // (1, 0, 0). The vertex has to be stored, not dropped, or the numbers of those
                    // after it would shift.
                    vertices.emplace_back(x, tokenCount == 3 ? y : 0.f, 0.f);
                    ++vertexCounter;
                } else {
                    if (!autoConvert) {
                        logError("ERROR while loading .obj-file '%s', line %i: illegal %iD vertex definition '%s'. "
                                 "Use 3D vertices or enable auto-obj-conversion.",
                                 path.c_str(), lineNumber, tokenCount - 1, line.c_str());
                        return IntrusivePointer<IModel>();
                    }
                    illegal.push_back({lineNumber, line});
                }
            } else if (command == "f") {
                if (tokenCount != 4 && !autoConvert) {
                    logError("ERROR while loading .obj-file '%s', line %i: illegal %iD face definition '%s'. "
                             "Use 3D triangles or enable auto-obj-conversion.",
                             path.c_str(), lineNumber, tokenCount - 1, line.c_str());
                    return IntrusivePointer<IModel>();
                }
                std::vector<VertexReference> refs;
                bool extraParts = false;
                for (int i = 1; i < tokenCount; ++i) {
                    // The vertex count is taken at this line because negative references count
                    // back from the face's place in the file, not from the end of the file.
                    refs.push_back(parseReference(tokens[i], vertices.size()));
                    extraParts = extraParts || refs.back().hasExtraParts;
                }
                if (extraParts) ++textureInFaceCounter;

                if (tokenCount == 4) {
                    if (refs[0].valid && refs[1].valid && refs[2].valid) {
                        faces.push_back({{refs[0].index, refs[1].index, refs[2].index}});
                        ++faceCounter;
                    } else {
                        illegal.push_back({lineNumber, line});
                    }
                } else if (tokenCount == 3) {
                    ++nonTriangularCounter;
                } else if (tokenCount < 3) {
                    illegal.push_back({lineNumber, line});
                } else if (!refs[0].valid) {
                    // Each triangle of the fan shares the first reference, so without it none can
                    // be built.
                    illegal.push_back({lineNumber, line});
                } else {
                    // A fan around the first reference.
                    const int k = tokenCount - 1;
                    int made = 0;
                    // k is the number of references. "f 1 2 3 4" has k = 4: j = 2 gives (1, 2, 3)
                    // and j = 3 gives (1, 3, 4). A convex polygon is covered exactly this way; a
                    // concave one may not be.
                    for (int j = 2; j <= k - 1; ++j) {
                        const VertexReference& b = refs[j - 1];
                        const VertexReference& c = refs[j];
                        if (!b.valid || !c.valid) {
                            // A bad reference in the middle spoils both triangles that touch it,
                            // so the same line can be listed twice.
                            illegal.push_back({lineNumber, line});
                            continue;
                        }
                        faces.push_back({{refs[0].index, b.index, c.index}});
                        ++made;
                    }
                    ++nonTriangularCounter;
                    // One triangle stands for the face itself and the additional ones are counted,
                    // so a quad adds 1. The test keeps a face that yielded none from lowering the
                    // counter.
                    if (made > 0) createdTriangleCounter += made - 1;
                }
            } else if (command == "o" || command == "g") {
                // Objects and groups carry nothing for the surface.
            } else if (command == "mtllib" || command == "usemtl") {
                ++materialCounter;
            } else if (command == "vt") {
                ++textureCounter;
            } else if (command == "vn") {
                ++normalCounter;
            } else if (command == "vp") {
                ++parameterCounter;
            } else if (command == "s") {
                ++smoothingCounter;
            } else {
                illegal.push_back({lineNumber, line});
            }
        }

        // Runs before the decision on illegal lines, so the summary appears even when the load is
        // then given up. Missing vertices or faces cause no more than a warning: an empty file
        // still goes on to a model over an empty buffer.
        if (printWarnings) {
            const bool clean = vertexCounter > 0 && faceCounter > 0 && materialCounter == 0 && textureCounter == 0 &&
                               normalCounter == 0 && parameterCounter == 0 && smoothingCounter == 0 &&
                               textureInFaceCounter == 0 && nonTriangularCounter == 0 &&
                               createdTriangleCounter == 0 && non3DVertexCounter == 0 && illegal.empty();
            if (!clean) logWarning("Warnings/errors occurred while loading .obj file '%s':", path.c_str());
            if (vertexCounter == 0) logWarning("Warning: No vertices found");
            if (faceCounter == 0) logWarning("Warning: No faces found");
            if (materialCounter > 0) logWarning("Warning: Commands 'mtllib/usemtl' ignored (materials not supported).");
            if (smoothingCounter > 0) logWarning("Warning: Commands 's' ignored (materials/shading not supported).");
            if (normalCounter > 0)
                logWarning("Warning: %i occurrences of command 'vn' ignored (vertex normals not supported).",
                           normalCounter);
            if (textureCounter > 0)
                logWarning("Warning: %i occurrences of command 'vt' ignored (vertex textures not supported).",
                           textureCounter);
            if (parameterCounter > 0)
                logWarning("Warning: %i occurrences of command 'vp' ignored (parameter space not supported).",
                           parameterCounter);
            if (textureInFaceCounter > 0)
                logWarning("Warning: %i occurrences of texture/normal information in command 'f' ignored "
                           "(materials not supported).",
                           textureInFaceCounter);
            if (nonTriangularCounter > 0)
                logWarning("Warning: %i occurrences of non-triangular surfaces in command 'f' ignored "
                           "(faces have to be 3d triangles).",
                           nonTriangularCounter);
            if (createdTriangleCounter > 0)
                logWarning("Warning: %i triangles were created from non-triangular faces.", createdTriangleCounter);
            if (non3DVertexCounter > 0)
                logWarning("Warning: %i occurrences of non-3D vertices found. Set z-coordinate to 0.0.",
                           non3DVertexCounter);
        }

        if (!illegal.empty()) {
            if (!autoConvert) {
                logError("ERROR: %lu unknown/illegal commands found, aborting loading process:",
                         static_cast<unsigned long>(illegal.size()));
                for (const IllegalLine& entry : illegal)
                    logError("ERROR: illegal command in line %i: %s", entry.lineNumber, entry.text.c_str());
                return IntrusivePointer<IModel>();
            }
            if (printWarnings) {
                logWarning("Warning: %lu unknown/illegal commands found:", static_cast<unsigned long>(illegal.size()));
                for (const IllegalLine& entry : illegal)
                    logWarning("Warning: illegal command in line %i: %s", entry.lineNumber, entry.text.c_str());
            }
        }

        // Every vertex number must name a vertex of the file.
        const long long vertexCount = static_cast<long long>(vertices.size());
        std::vector<uint32_t> indices;
        indices.reserve(faces.size() * 3);
        static const char* const kAxis[3] = {"x", "y", "z"};
        for (size_t f = 0; f < faces.size(); ++f) {
            for (int k = 0; k < 3; ++k) {
                const int32_t number = faces[f].v[k];
                // Checked only now because a face may name a vertex that the file defines further
                // down. One bad number ends the load in either mode, since the index would point
                // outside the vertex array. The face number logged counts stored triangles from 1,
                // so the pieces of a fan count one by one.
                if (number < 1 || number > vertexCount) {
                    logError("ERROR while loading .obj-file: Face %i, vertex %s-index '%i' out of range [1, %i]. "
                             "Aborting.",
                             static_cast<int>(f + 1), kAxis[k], number, static_cast<int>(vertexCount));
                    return IntrusivePointer<IModel>();
                }
            }
            // OBJ numbers start at 1 and the buffer's indices at 0, so face 1 2 3 becomes 0, 1, 2.
            for (int k = 0; k < 3; ++k) indices.push_back(static_cast<uint32_t>(faces[f].v[k] - 1));
        }
        // clear() would keep the capacity; swapping with an empty vector gives the memory back
        // before the buffer and model are built.
        std::vector<Triangle>().swap(faces);

        IntrusivePointer<MeshBuffer3D> buffer(new MeshBuffer3D(std::move(vertices), std::move(indices)));
        // The buffer's box has to come first, because the mesh copies it instead of looking at the
        // vertices.
        buffer->recalculateBoundingBox();
        IntrusivePointer<TriangleMesh> mesh(new TriangleMesh(buffer));
        mesh->recalculateBoundingBox();
        if (loadAsOctree) {
            IntrusivePointer<OctreeModel> model(new OctreeModel(256));
            model->setMesh(IntrusivePointer<IMesh>(mesh));
            return IntrusivePointer<IModel>(model);
        }
        IntrusivePointer<TriangleModel> model(new TriangleModel());
        model->setMesh(IntrusivePointer<IMesh>(mesh));
        return IntrusivePointer<IModel>(model);
    } catch (const std::bad_alloc&) {
        // An allocation failure while parsing or building ends here; the vectors and smart
        // pointers have already released what they held.
        logError("ERROR while loading .obj-file '%s': out of memory.", path.c_str());
        return IntrusivePointer<IModel>();
    }
}

}  // namespace scene
}  // namespace tracking
}  // namespace trelvo
