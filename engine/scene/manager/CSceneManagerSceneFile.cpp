// Scene files: the graph as nested "node" elements under "vela_scene", each
// with its attributes, materials, animators and user data.
#include <cstring>

#include "engine/io/IAttributes.h"
#include "engine/io/IReadFile.h"
#include "engine/io/IWriteFile.h"
#include "engine/io/IXMLWriter.h"
#include "engine/os.h"
#include "engine/scene/manager/CSceneManager.h"
#include "engine/scene/animators/ISceneNodeAnimatorFactory.h"
#include "engine/scene/manager/ISceneNodeFactory.h"
#include "engine/scene/nodes/ISceneUserDataHandler.h"
#include "engine/video/drivers/IVideoDriver.h"

namespace vela {
namespace scene {

namespace {

// The writer and the reader share these names, so changing one here changes both sides at once,
// and files saved under the former name no longer match. An element of this name met without a
// parent stands for the manager itself, while a "node" element is created only below a parent.
const wchar_t* const kRootElement = L"vela_scene";
const wchar_t* const kNodeElement = L"node";
const wchar_t* const kAttributesElement = L"attributes";
const wchar_t* const kMaterialsElement = L"materials";
const wchar_t* const kAnimatorsElement = L"animators";
const wchar_t* const kUserDataElement = L"userData";

// A name's position is cast to E_FOG_TYPE when read back, so the order must follow that enum:
// "FogLinear" stands at position 1. The null ends the list.
const c8* const FogTypeNames[] = {"FogExp", "FogLinear", "FogExp2", nullptr};

// Deeper nesting than this is refused: reading recurses once per level.
const u32 kMaxSceneDepth = 512;

// The type test comes first because an opening and a closing tag carry the same name. The
// comparison is exact, including case.
bool isElement(io::IXMLReaderW* reader, const wchar_t* name) {
  return reader->getNodeType() == io::XmlNodeType::Element && !std::wcscmp(reader->getNodeName(), name);
}

bool isElementEnd(io::IXMLReaderW* reader, const wchar_t* name) {
  return reader->getNodeType() == io::XmlNodeType::ElementEnd && !std::wcscmp(reader->getNodeName(), name);
}

// An empty "attributes" element holds nothing (and has no end to read to).
void readAttributeSet(io::IXMLReaderW* reader, io::IAttributes* attr, bool currentElementOnly) {
  // When the read is skipped, the callers' freshly created set stays empty but is still handed on.
  // An empty element in a material list therefore still uses up one material position.
  if (!reader->isEmptyElement()) attr->read(reader, currentElementOnly);
}

}  // namespace

// Fog is kept by the driver and not by the manager, so without a driver no fog attribute is
// written at all. deserializeAttributes relies on that and takes the presence of "FogType" as the
// sign that the whole group is there.
void CSceneManager::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const {
  if (!out) return;
  out->addString("Name", Name.c_str());
  out->addInt("Id", ID);
  out->addColorf("AmbientLight", AmbientLight);
  if (Driver) {
    video::SColor color;
    video::E_FOG_TYPE fogType = video::EFT_FOG_LINEAR;
    f32 start = 0, end = 0, density = 0;
    bool pixelFog = false, rangeFog = false;
    Driver->getFog(color, fogType, start, end, density, pixelFog, rangeFog);
    out->addEnum("FogType", fogType, FogTypeNames);
    out->addColorf("FogColor", video::SColorf(color));
    out->addFloat("FogStart", start);
    out->addFloat("FogEnd", end);
    out->addFloat("FogDensity", density);
    out->addBool("FogPixel", pixelFog);
    out->addBool("FogRange", rangeFog);
  }
}

// Restores what serializeAttributes wrote, then puts the state it does not write back to fixed
// values. The shared attribute reader passes null options here.
void CSceneManager::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*) {
  if (!in) return;
  Name = in->getAttributeAsString("Name");
  setID(in->getAttributeAsInt("Id"));
  AmbientLight = in->getAttributeAsColorf("AmbientLight");
  // A file saved without a driver has no "FogType"; the driver's current fog then stays as it is.
  if (Driver && in->existsAttribute("FogType")) {
    s32 fogType = in->getAttributeAsEnumeration("FogType", FogTypeNames);
    // A name missing from the list comes back negative, which is no valid E_FOG_TYPE, so linear
    // fog takes its place before the cast.
    if (fogType < 0) fogType = video::EFT_FOG_LINEAR;
    Driver->setFog(in->getAttributeAsColorf("FogColor").toSColor(), static_cast<video::E_FOG_TYPE>(fogType),
                   in->getAttributeAsFloat("FogStart"), in->getAttributeAsFloat("FogEnd"),
                   in->getAttributeAsFloat("FogDensity"), in->getAttributeAsBool("FogPixel"),
                   in->getAttributeAsBool("FogRange"));
  }
  // The manager is the root of the graph. Its transform is reset to identity so that it adds no
  // offset, turn or scale to the nodes below it.
  RelativeTranslation.set(0, 0, 0);
  RelativeRotation.set(0, 0, 0);
  RelativeScale.set(1, 1, 1);
  IsVisible = true;
  AutomaticCullingState = EAC_BOX;
  DebugDataVisible = EDS_OFF;
  IsDebugObject = false;
  // Has to follow the three resets above, because the absolute transform is derived from the
  // relative values.
  updateAbsolutePosition();
}

bool CSceneManager::saveScene(const io::path& filename, ISceneUserDataHandler* userDataSerializer) {
  io::IWriteFile* file = FileSystem ? FileSystem->createWriteFile(filename, false) : nullptr;
  if (!file) return false;
  const bool ret = saveScene(file, userDataSerializer);
  // The reference from createWriteFile belongs to this function, so it is released whether or not
  // the save worked.
  file->drop();
  return ret;
}

// True means that a writer could be created and the graph was walked through it. The file stays
// the caller's: no reference to it is dropped here.
bool CSceneManager::saveScene(io::IWriteFile* file, ISceneUserDataHandler* userDataSerializer) {
  if (!file || !FileSystem) return false;
  io::IXMLWriter* writer = FileSystem->createXMLWriter(file);
  if (!writer) return false;
  writer->writeXMLHeader();
  // One set serves the whole recursion; writeSceneNode clears it before each use instead of
  // creating a set per node.
  io::IAttributes* attr = FileSystem->createEmptyAttributes(Driver);
  writeSceneNode(writer, this, userDataSerializer, attr);
  attr->drop();
  writer->drop();
  return true;
}

// Writes one node and then, by recursion, its children. The order matters on loading, since
// readSceneNode applies elements as it meets them: a node gets its attributes before its
// materials, animators and user data, and these before its children exist. A debug object is left
// out together with everything below it.
void CSceneManager::writeSceneNode(io::IXMLWriter* writer, ISceneNode* node, ISceneUserDataHandler* handler,
                                   io::IAttributes* attr) {
  if (!writer || !node || node->isDebugObject()) return;

  const wchar_t* name;
  if (node == this) {
    name = kRootElement;
    writer->writeElement(name, false);
  } else {
    name = kNodeElement;
    // The type name is what the node factories receive on loading. A null name is written as an
    // empty one.
    const c8* typeName = getSceneNodeTypeName(node->getType());
    writer->writeElement(name, false, L"type", core::stringw(typeName ? typeName : "").c_str());
  }
  writer->writeLineBreak();
  writer->writeLineBreak();

  // The set still holds the values of the node or animator written before.
  attr->clear();
  node->serializeAttributes(attr);
  if (attr->getAttributeCount()) {
    attr->write(writer);
    writer->writeLineBreak();
  }

  // Materials are written without an index, so their order in the file is what ties them to the
  // node's materials on loading. Turning them into attributes needs the driver.
  if (node->getMaterialCount() && Driver) {
    writer->writeElement(kMaterialsElement);
    writer->writeLineBreak();
    for (u32 i = 0; i < node->getMaterialCount(); ++i) {
      io::IAttributes* tmp = Driver->createAttributesFromMaterial(node->getMaterial(i));
      tmp->write(writer);
      tmp->drop();
    }
    writer->writeClosingTag(kMaterialsElement);
    writer->writeLineBreak();
  }

  if (!node->getAnimators().empty()) {
    writer->writeElement(kAnimatorsElement);
    writer->writeLineBreak();
    for (core::list<ISceneNodeAnimator*>::ConstIterator it = node->getAnimators().begin();
         it != node->getAnimators().end(); ++it) {
      attr->clear();
      const c8* typeName = getAnimatorTypeName((*it)->getType());
      // Added by hand, ahead of the animator's own values, because readAnimators needs it to
      // choose a factory before any animator exists.
      attr->addString("Type", typeName ? typeName : "");
      (*it)->serializeAttributes(attr);
      attr->write(writer);
    }
    writer->writeClosingTag(kAnimatorsElement);
    writer->writeLineBreak();
  }

  if (handler) {
    // Null means that the handler has nothing to store for this node. Otherwise the set comes with
    // a reference that is dropped below.
    io::IAttributes* userData = handler->createUserData(node);
    if (userData) {
      writer->writeLineBreak();
      writer->writeElement(kUserDataElement);
      writer->writeLineBreak();
      userData->write(writer);
      writer->writeClosingTag(kUserDataElement);
      writer->writeLineBreak();
      writer->writeLineBreak();
      userData->drop();
    }
  }

  // Reusing attr is possible here because this node's values have already been written out.
  for (core::list<ISceneNode*>::ConstIterator it = node->getChildren().begin(); it != node->getChildren().end(); ++it)
    writeSceneNode(writer, *it, handler, attr);

  writer->writeClosingTag(name);
  writer->writeLineBreak();
  writer->writeLineBreak();
}

bool CSceneManager::loadScene(const io::path& filename, ISceneUserDataHandler* userDataSerializer) {
  io::IReadFile* file = FileSystem ? FileSystem->createAndOpenFile(filename) : nullptr;
  if (!file) {
    os::Printer::log("Unable to open scene file", core::stringc(filename.c_str()).c_str(), ELL_ERROR);
    return false;
  }
  const bool ret = loadScene(file, userDataSerializer);
  file->drop();
  return ret;
}

bool CSceneManager::loadScene(io::IReadFile* file, ISceneUserDataHandler* userDataSerializer) {
  if (!file) {
    os::Printer::log("Unable to open scene file", ELL_ERROR);
    return false;
  }
  io::IXMLReaderW* reader = FileSystem ? FileSystem->createXMLReader(file) : nullptr;
  if (!reader) {
    os::Printer::log("Scene is not a valid XML file", core::stringc(file->getFileName().c_str()).c_str(), ELL_ERROR);
    return false;
  }

  // Scene instances of other loaders are not made while a scene file loads.
  const bool oldColladaSingleMesh = Parameters.getAttributeAsBool("COLLADA_CreateSceneInstances");
  // The parameters outlive this call, so the former value is kept and put back once the reading
  // loop ends.
  Parameters.setAttribute("COLLADA_CreateSceneInstances", false);
  while (reader->read()) readSceneNode(reader, nullptr, userDataSerializer, 0);
  Parameters.setAttribute("COLLADA_CreateSceneInstances", oldColladaSingleMesh);

  reader->drop();
  // Elements that were skipped, such as nodes of an unknown type, are logged but do not turn the
  // result into false.
  return true;
}

// Expects the reader to stand on the element to handle and leaves it on that element's end.
// Whitespace, comments or other elements at the top level have no content by the test below, so
// the call returns without reading on.
void CSceneManager::readSceneNode(io::IXMLReaderW* reader, ISceneNode* parent, ISceneUserDataHandler* handler,
                                  u32 depth) {
  if (!reader) return;
  ISceneNode* node = nullptr;
  if (!parent && isElement(reader, kRootElement)) {
    node = this;
  } else if (parent && isElement(reader, kNodeElement)) {
    const core::stringc typeName = reader->getAttributeValueOrEmpty(L"type");
    // Counts down so that the factory registered last is asked first and can take over a type name
    // from an earlier one. The index is signed because it must reach -1 to end the loop, which is
    // also where it starts with an empty list.
    for (s32 i = static_cast<s32>(SceneNodeFactoryList.size()) - 1; i >= 0 && !node; --i)
      node = SceneNodeFactoryList[static_cast<u32>(i)]->addSceneNode(typeName.c_str(), parent);
    if (!node) os::Printer::log("Could not create scene node of unknown type", typeName.c_str());
  }

  // An empty node element has no content and no end of its own.
  const bool hasContent =
      !reader->isEmptyElement() && (isElement(reader, kRootElement) || isElement(reader, kNodeElement));
  bool endReached = !hasContent;
  while (!endReached && reader->read()) {
    switch (reader->getNodeType()) {
      case io::XmlNodeType::ElementEnd:
        // Ends of nested nodes are consumed by the recursive call, so the one seen here closes
        // this element.
        if (isElementEnd(reader, kNodeElement) || isElementEnd(reader, kRootElement)) endReached = true;
        break;
      case io::XmlNodeType::Element:
        if (isElement(reader, kAttributesElement)) {
          io::IAttributes* attr = FileSystem->createEmptyAttributes(Driver);
          readAttributeSet(reader, attr, true);
          // With a null node the set is still read, which moves the reader past it. Nested "node"
          // elements then get a null parent and are not created either.
          if (node) node->deserializeAttributes(attr);
          attr->drop();
        } else if (isElement(reader, kMaterialsElement)) {
          readMaterials(reader, node);
        } else if (isElement(reader, kAnimatorsElement)) {
          readAnimators(reader, node);
        } else if (isElement(reader, kUserDataElement)) {
          readUserData(reader, node, handler);
        } else if (isElement(reader, kNodeElement) || isElement(reader, kRootElement)) {
          // The root is at depth 0, so the deepest element read is at depth 511: from there 511 +
          // 1 is no longer below 512.
          if (depth + 1 < kMaxSceneDepth) {
            readSceneNode(reader, node, handler, depth + 1);
          } else {
            os::Printer::log("Scene nodes nested too deeply; the rest of the file is skipped", ELL_ERROR);
            // Reading to the end of the file makes the next read() in each calling level fail as
            // well, so the whole recursion unwinds without misreading the remaining tags.
            while (reader->read()) {
            }
            endReached = true;
          }
        } else {
          os::Printer::log("Found unknown element in Ostrel scene file",
                           core::stringc(reader->getNodeName()).c_str());
        }
        break;
      default:
        break;
    }
  }

  // Runs after the content has been read, so the handler sees a node with its attributes and
  // children in place, and hears of children before their parent.
  if (node && handler) handler->OnCreateNode(node);
}

// The first attribute set goes to material 0, the next to material 1, and so on. With two
// materials and three sets, the third has nr 2, which is not below the count, so it is read and
// dropped.
void CSceneManager::readMaterials(io::IXMLReaderW* reader, ISceneNode* node) {
  if (reader->isEmptyElement()) return;
  u32 nr = 0;
  while (reader->read()) {
    if (isElement(reader, kAttributesElement)) {
      io::IAttributes* attr = FileSystem->createEmptyAttributes(Driver);
      readAttributeSet(reader, attr, false);
      if (node && nr < node->getMaterialCount() && Driver)
        Driver->fillMaterialStructureFromAttributes(node->getMaterial(nr), attr);
      attr->drop();
      // Counts sets that were not applied too, which keeps the later ones on their own positions.
      ++nr;
    } else if (isElementEnd(reader, kMaterialsElement)) {
      break;
    }
  }
}

void CSceneManager::readAnimators(io::IXMLReaderW* reader, ISceneNode* node) {
  if (reader->isEmptyElement()) return;
  while (reader->read()) {
    if (isElement(reader, kAttributesElement)) {
      io::IAttributes* attr = FileSystem->createEmptyAttributes(Driver);
      readAttributeSet(reader, attr, false);
      if (node) {
        const core::stringc typeName = attr->getAttributeAsString("Type");
        ISceneNodeAnimator* anim = nullptr;
        // Asked from the first registered onwards, the opposite of node factories: for a name
        // known to two of them, the earlier one wins.
        for (u32 i = 0; i < SceneNodeAnimatorFactoryList.size() && !anim; ++i)
          anim = SceneNodeAnimatorFactoryList[i]->createSceneNodeAnimator(typeName.c_str(), node);
        if (anim) {
          anim->deserializeAttributes(attr);
          // Releases the creation reference only after the attributes are in, as this may be the
          // last use of the animator here.
          anim->drop();
        }
      }
      attr->drop();
    } else if (isElementEnd(reader, kAnimatorsElement)) {
      break;
    }
  }
}

// Calls the handler once per attribute set. The set is dropped right after the call, so a handler
// that keeps it needs its own reference.
void CSceneManager::readUserData(io::IXMLReaderW* reader, ISceneNode* node, ISceneUserDataHandler* handler) {
  if (reader->isEmptyElement()) return;
  while (reader->read()) {
    if (isElement(reader, kAttributesElement)) {
      io::IAttributes* attr = FileSystem->createEmptyAttributes(Driver);
      readAttributeSet(reader, attr, false);
      if (node && handler) handler->OnReadUserData(node, attr);
      attr->drop();
    } else if (isElementEnd(reader, kUserDataElement)) {
      break;
    }
  }
}

}  // namespace scene
}  // namespace vela
