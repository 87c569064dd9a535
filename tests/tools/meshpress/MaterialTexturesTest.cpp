// Buffer materials: diffuse textures looked up beside the model, the
// warnings of the conversion log, and the colours of Lambert and Phong
// materials.
#include "ConverterSceneSupport.h"

#include "engine/video/images/CImage.h"
#include "engine/video/drivers/ITexture.h"

namespace {

using namespace meshpresstest;

// Tests write their pictures first, then add nodes, then call convert(); material() reads the
// finished mesh, so it is usable only after that. It does not check its index.
class MaterialTextures : public ConverterScene {
protected:
    void writePng(const std::string& name, vela::u32 width, vela::u32 height)
    {
        // The picture starts with one reference, which drop() gives back once the file is written.
        vela::video::CImage* image =
            new vela::video::CImage(vela::video::ECF_RGB8, vela::core::dimension2du(width, height));
        // One flat colour is enough, since the tests look at sizes, names and presence, not at
        // pixels.
        image->fill(vela::video::SColor(255, 200, 100, 50));
        EXPECT_TRUE(driver->writeImageToFile(image, wide(dir.file(name))));
        image->drop();
    }
    static vela::io::path wide(const std::string& utf8)
    {
        return vela::io::path(trelvo::Path::fromUTF8(utf8.c_str()).asFSEncodingW().c_str());
    }
    // A node with one triangle and the material.
    FbxNode* addTriangleNode(FbxSurfaceMaterial* material)
    {
        // The node takes the material's name and one polygon, so each call yields one buffer and
        // buffer numbers follow the order of the calls. The three points lie on a line; only the
        // material matters here.
        FbxNode* node = addMeshNode(material->GetName());
        for (int i = 0; i < 3; ++i)
            node->GetMesh()->AddControlPoint(FbxVector4(i, 0, 0));
        node->GetMesh()->AddPolygon({0, 1, 2});
        node->AddMaterial(material);
        return node;
    }
    FbxSurfaceLambert* texturedLambert(const char* name, const char* file)
    {
        FbxSurfaceLambert* m = FbxSurfaceLambert::Create(manager, name);
        FbxFileTexture* t = FbxFileTexture::Create(manager, file);
        // The path is kept exactly as given, so a test can pass a Windows path whose folder does
        // not exist on the machine running it.
        t->SetFileName(file);
        m->FindProperty("DiffuseColor").ConnectSrcObject(t);
        return m;
    }
    const vela::video::SMaterial& material(vela::u32 buffer) { return mesh->getSkinBuffers()[buffer]->Material; }
    // The trailing slash matters: the path check in the first test appends the file name directly.
    vela::io::path folder() const { return wide(dir.path + "/"); }
};

TEST_F(MaterialTextures, TexturesLoadBesideTheModelAndLargeOnesAreReported)
{
    // A single side of 1024 is enough for the "quite big" warning, although the other side is 512.
    writePng("wood.png", 1024, 512);
    writePng("wide.png", 4096, 1024);
    // One pixel below 1024 on both sides: the expected list holds no line for this picture.
    writePng("small.png", 1023, 1023);
    // Only the bare file name can lead to the picture, because it was written to the model's
    // folder.
    addTriangleNode(texturedLambert("wood", "E:\\art\\maps\\wood.png"));
    addTriangleNode(texturedLambert("wide", "textures/wide.png"));
    addTriangleNode(texturedLambert("small", "small.png"));
    addTriangleNode(texturedLambert("gone", "E:\\art\\maps\\gone.png"));
    addTriangleNode(texturedLambert("skin", "skin.TGA"));
    convert(folder());
    // Fatal on a wrong count, since the loop below indexes all five buffers.
    ASSERT_EQ(mesh->getMeshBufferCount(), 5u);
    for (vela::u32 b = 0; b < 5; ++b)
        EXPECT_FALSE(material(b).Lighting) << b;
    // Must be fatal: the next check calls getName() through this pointer.
    ASSERT_TRUE(material(0).TextureLayer[0].Texture);
    EXPECT_EQ(std::wstring(material(0).TextureLayer[0].Texture->getName().getPath().c_str()),
              std::wstring(folder().c_str()) + L"wood.png");
    EXPECT_TRUE(material(1).TextureLayer[0].Texture);
    EXPECT_TRUE(material(2).TextureLayer[0].Texture);
    EXPECT_FALSE(material(3).TextureLayer[0].Texture);
    EXPECT_FALSE(material(4).TextureLayer[0].Texture);
    // The messages give height before width: wood.png, 1024 wide and 512 high, reads 512px*1024px.
    // The unequal sides of wide.png bring two warnings, and skin.TGA gets one for its format and
    // one for not being found.
    const std::vector<std::string> expected = {
        "Warning: The texture 'wood.png' has a size of 512px*1024px which is quite big for handheld devices.",
        "Warning: The texture 'wide.png' has a size of 1024px*4096px which is quite big for handheld devices.",
        "Warning: The texture 'wide.png' has a size of 1024px*4096px this exceeds the maximum texture resolution "
        "for handheld devices.",
        "Warning: Referenced texture could neither load from E:\\art\\maps\\gone.png nor from " + dir.path +
            "/gone.png. Therefore it will not be exported.",
        "Warning: TGA-texture is not supported and will not be exported (use PNG or JPG)",
        "Warning: Referenced texture could neither load from skin.TGA nor from " + dir.path +
            "/skin.TGA. Therefore it will not be exported.",
    };
    std::vector<std::string> warnings;
    for (const std::string& line : lines(log()))
        if (line.rfind("Warning: ", 0) == 0)
            warnings.push_back(line);
    EXPECT_EQ(warnings, expected);
}

TEST_F(MaterialTextures, TexturesPastTheLimitOnBothSidesGetOneWarning)
{
    writePng("huge.png", 4096, 4096);
    addTriangleNode(texturedLambert("huge", "huge.png"));
    convert(folder());
    // The whole log is compared, so the "quite big" line must be absent when both sides are 4096.
    EXPECT_EQ(lines(log()), std::vector<std::string>{"Warning: The texture 'huge.png' has a size of 4096px*4096px this "
                                                     "exceeds the maximum texture resolution for handheld devices."});
}

TEST_F(MaterialTextures, LambertAndPhongColours)
{
    FbxSurfaceLambert* half = FbxSurfaceLambert::Create(manager, "half");
    // White ambient times the factor 0.5 gives 0.5 * 255 = 127.5, cut to 127. Transparency 0
    // leaves alpha at 255.
    half->SetProperty("AmbientColor", FbxDouble3(1, 1, 1));
    half->SetProperty("AmbientFactor", 0.5);
    half->SetProperty("TransparencyFactor", 0.0);
    FbxSurfaceLambert* clear = FbxSurfaceLambert::Create(manager, "clear");
    // Full white transparency at factor 1 must bring alpha to 0 in the ambient, diffuse and
    // emissive colours alike.
    clear->SetProperty("TransparentColor", FbxDouble3(1, 1, 1));
    clear->SetProperty("TransparencyFactor", 1.0);
    FbxSurfacePhong* phong = FbxSurfacePhong::Create(manager, "phong");
    // Opacity is 1 - 0.25 = 0.75, and 0.75 * 255 = 191.25 becomes alpha 191. The specular green of
    // 0.5 becomes 127.
    phong->SetProperty("TransparencyFactor", 0.25);
    phong->SetProperty("SpecularColor", FbxDouble3(1, 0.5, 0));
    phong->SetProperty("SpecularFactor", 1.0);
    phong->SetProperty("ShininessExponent", 12.5);
    addTriangleNode(half);
    addTriangleNode(clear);
    addTriangleNode(phong);
    convert(folder());

    const vela::video::SMaterial& a = material(0);
    EXPECT_EQ(a.AmbientColor.getAlpha(), 255u);
    EXPECT_EQ(a.AmbientColor.getRed(), 127u);
    EXPECT_EQ(a.AmbientColor.getGreen(), 127u);
    EXPECT_EQ(a.AmbientColor.getBlue(), 127u);
    // The property has no texture: layer 0 stays empty, lighting goes off.
    EXPECT_FALSE(a.TextureLayer[0].Texture);
    EXPECT_FALSE(a.Lighting);
    const vela::video::SMaterial& b = material(1);
    EXPECT_EQ(b.AmbientColor.getAlpha(), 0u);
    EXPECT_EQ(b.DiffuseColor.getAlpha(), 0u);
    EXPECT_EQ(b.EmissiveColor.getAlpha(), 0u);
    const vela::video::SMaterial& c = material(2);
    EXPECT_EQ(c.SpecularColor.getAlpha(), 191u);
    EXPECT_EQ(c.SpecularColor.getRed(), 255u);
    EXPECT_EQ(c.SpecularColor.getGreen(), 127u);
    EXPECT_FLOAT_EQ(c.Shininess, 12.5f);
    // Untextured materials are normal input and must not cause a log line.
    EXPECT_EQ(log(), "");
}

TEST_F(MaterialTextures, AMaterialWithoutDiffusePropertyLeavesItsBufferWaiting)
{
    FbxNode* node = addTriangleNode(FbxSurfaceMaterial::Create(manager, "plain"));
    convert(folder());
    // Lighting stays on here, unlike for a Lambert material that has the diffuse property but no
    // texture.
    EXPECT_TRUE(material(0).Lighting);
    EXPECT_FALSE(material(0).TextureLayer[0].Texture);
    (void)node;
}

}  // namespace
