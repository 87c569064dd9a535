/*
 * Writes the results of a conversion from a scene node that carries the mesh. Serializing the node
 * is what produces the tfbx file, so its success is judged by whether the file exists afterwards.
 * The textures of the node's materials, their companion maps and the tfbx file are then gathered
 * in a set and packed into a ZIP archive. A failure is logged and remembered while the remaining
 * steps still run. The paths come from outputFolder and outputBasePath, which must be set before
 * the call.
 */
#include "tools/meshpress/ExportConvertedMesh.h"

#include "tools/meshpress/ConverterLog.h"

#include "Common/Files/FileReader.h"
#include "Common/Files/FileSystem.h"
#include "Common/Files/ZipArchive.h"

#include "engine/io/IAttributes.h"
#include "engine/io/IFileSystem.h"
#include "engine/scene/meshes/IAnimatedMesh.h"
#include "engine/scene/nodes/IAnimatedMeshSceneNode.h"
#include "engine/scene/meshes/IMeshBuffer.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/video/drivers/ITexture.h"

#include <map>
#include <set>
#include <string>

namespace meshpress {

namespace {

std::string fsText(const trelvo::Path& p)
{
    return std::string(p.asFSEncoding().c_str());
}

std::string utf8Text(const trelvo::Path& p)
{
    return p.asUTF8() ? p.asUTF8() : "";
}

}  // namespace

bool exportConvertedMesh(vela::scene::ISceneManager* sceneManager, vela::scene::IAnimatedMeshSceneNode* node)
{
    bool complete = true;
    writeLog("file export started...");
    vela::io::IAttributes* attributes = sceneManager->getFileSystem()->createEmptyAttributes(nullptr);
    const trelvo::Path tfbxPath = outputBasePath.withSuffixUTF8(".tfbx");
    const vela::core::stringw tfbxName = trelvo::toEngineString(tfbxPath);
    vela::io::SAttributeReadWriteOptions options;
    options.Flags = 0;
    options.Filename = tfbxName.c_str();

    // A null node leaves mesh null: the buffer count is 0, no textures are collected and no tfbx
    // file is expected.
    vela::scene::IAnimatedMesh* mesh = node ? node->getMesh() : nullptr;
    const bool skinned = mesh && mesh->getMeshType() == vela::scene::EAMT_SKINNED;
    writeLog("writing tfbx file...");
    // A file left from an earlier run must not pass for this one (nor go
    // into the package of a mesh that writes none).
    if (trelvo::common::pathExists(tfbxPath))
        trelvo::common::deleteFile(tfbxPath);
    if (node)
        node->serializeAttributes(attributes, &options);
    if (attributes)
        attributes->drop();
    // Only a skinned mesh is expected to give a tfbx file; for other meshes a missing file is no
    // failure.
    const bool written = !skinned || trelvo::common::fileExists(tfbxPath, true);
    if (!written) {
        writeLog("Error: failed to write " + fsText(tfbxPath));
        complete = false;
    }

    const unsigned n = mesh ? mesh->getMeshBufferCount() : 0;
    // Two buffers of 120 and 48 vertices log "[2 meshes][120;48 vtx]"; without buffers it is "[0
    // mesh]" and the vertex part is left out.
    std::string summary = std::string(written ? "writing tfbx file done. [" : "writing tfbx file failed. [") +
                          std::to_string(n) + (n > 1 ? " meshes]" : " mesh]");
    if (n >= 1) {
        summary += "[";
        for (unsigned i = 0; i < n; ++i) {
            if (i)
                summary += ";";
            vela::scene::IMeshBuffer* buffer = mesh->getMeshBuffer(i);
            summary += std::to_string(buffer ? buffer->getVertexCount() : 0);
        }
        summary += " vtx]";
    }
    writeLog(summary);

    std::set<trelvo::Path> files;
    if (node) {
        for (vela::u32 m = 0; m < node->getMaterialCount(); ++m)
            for (vela::u32 layer = 0; layer < 4; ++layer) {
                vela::video::ITexture* texture = node->getMaterial(m).TextureLayer[layer].Texture;
                if (texture)
                    files.insert(trelvo::Path::fromFSEncoding(texture->getName().getPath().c_str()));
            }
    }

    trelvo::ZipArchive zip;
    writeLog("creating zip package started...");
    const trelvo::Path zipPath = outputBasePath.withSuffixUTF8(".zip");
    bool zipComplete = true;
    if (zip.open(zipPath, trelvo::ZipArchive::MODE_CREATE) != 0) {
        writeLog("Error: failed to create " + fsText(zipPath));
        zipComplete = false;
    }

    // wood.png yields six candidates, from wood_reflective.png to wood_normal.jpg. They go into a
    // set of their own because the loop walks files: inserting there could make companions of
    // companions.
    std::set<trelvo::Path> companions;
    for (const trelvo::Path& texture : files) {
        const trelvo::Path base = texture.withoutDotAndExtension();
        for (const char* extension : {".png", ".jpg"})
            for (const char* suffix : {"_reflective", "_specular", "_normal"})
                companions.insert(base.withSuffixUTF8(suffix).withSuffixUTF8(extension));
    }
    files.insert(companions.begin(), companions.end());
    // Added after the companions, so none are derived from the tfbx name.
    files.insert(tfbxPath);

    // Entries are named by the bare file name: the first file of a name wins.
    std::map<std::string, trelvo::Path> entries;
    for (const trelvo::Path& q : files) {
        trelvo::Path source;
        // A relative path is tried under the output folder first, then as given. With the output
        // folder out, out/robot.tfbx is not found as out/out/robot.tfbx and is then taken as it
        // stands. Candidates found in neither place are skipped without a message.
        const trelvo::Path joined = outputFolder.join(q);
        if (!q.isAbsolutePath() && trelvo::common::fileExists(joined, false))
            source = joined;
        else if (trelvo::common::fileExists(q, false))
            source = q;
        else
            continue;
        const std::string entry = utf8Text(source.getFileNameWithoutDirectory());
        auto taken = entries.find(entry);
        // a/wood.png and b/wood.png would both become wood.png, so the second is left out with a
        // warning; this does not make the export fail.
        if (taken != entries.end()) {
            writeLog("Warning: not adding " + fsText(source) + " to the zip package, its entry " + entry +
                     " comes from " + fsText(taken->second));
            continue;
        }
        trelvo::RefCountedPtr<trelvo::IFileReader> reader = trelvo::createArchiveFileReader(source);
        if (reader.get() && reader->isOpen()) {
            writeLog("adding file to zip: " + fsText(source));
            // The name is claimed only once its file has opened, so an unreadable file does not
            // block a later one of the same name.
            entries.emplace(entry, source);
            const int added = zip.addFileToZip(source, trelvo::Path(), trelvo::Path());
            if (added != 0) {
                writeLog("Error: failed to add " + fsText(source) + " to the zip package (" + std::to_string(added) +
                         ")");
                zipComplete = false;
            }
        } else {
            writeLog("Error: failed to open file " + fsText(source) + ", not adding it");
            zipComplete = false;
        }
    }
    // Closing can fail too, so it counts toward the result.
    if (zip.close() != 0) {
        writeLog("Error: failed to finish " + fsText(zipPath));
        zipComplete = false;
    }
    // Success is reported only for what was written.
    writeLog(zipComplete ? "creating zip package done." : "creating zip package failed.");
    complete = complete && zipComplete;
    writeLog(complete ? "file export done." : "file export failed.");
    return complete;
}

}  // namespace meshpress
