// The host's solids: the meshes their tessellation makes, the closed flag's discs, refused
// arguments, and how the renderer shades them flat by how squarely a face looks at the viewer.

#include <gtest/gtest.h>

#include <functional>

#include "draxel/gi_solids.h"
#include "support/graphics_fixture.h"

using namespace graphics_test;

namespace {

// Checks the host's solids by tessellating them and reading back what came out. meshOf turns a
// solid's vertex array and packed face list into counts, a bounding box and one normal per face,
// and the first two tests compare these with expected shapes and directions. The last test hands
// solids to a LambdaDrawable, renders it from above and reads single pixels. In all tests
// setClosed comes before tessellate, because the flag decides which faces the mesh gets.
struct Mesh {
    size_t vertices = 0, faces = 0;
    // The box starts inside out, so the first vertex replaces both corners. A solid without
    // vertices keeps these values.
    KvGePoint3d min{1e9, 1e9, 1e9}, max{-1e9, -1e9, -1e9};
    std::vector<KvGeVector3d> normals;  // Newell normals, face by face
};

Mesh meshOf(const Solid& solid) {
    Mesh m;
    m.vertices = solid.vertices().size();
    for (const KvGePoint3d& p : solid.vertices()) {
        m.min = {std::min(m.min.x, p.x), std::min(m.min.y, p.y), std::min(m.min.z, p.z)};
        m.max = {std::max(m.max.x, p.x), std::max(m.max.y, p.y), std::max(m.max.z, p.z)};
    }
    const KvArray<int32_t>& list = solid.faceList();
    // The list is packed as a count followed by that many vertex indices, so a quad takes five
    // entries and the step is the count plus one.
    for (size_t i = 0; i < list.size(); i += size_t(list[i]) + 1) {
        ++m.faces;
        KvGeVector3d n;
        const int32_t count = list[i];
        // The modulo joins the last vertex to the first. The sum points to the side from which the
        // vertices run counter-clockwise, and its length is twice the area, which normal()
        // removes.
        for (int32_t k = 0; k < count; ++k) {
            const KvGePoint3d& a = solid.vertices()[size_t(list[i + 1 + size_t(k)])];
            const KvGePoint3d& b = solid.vertices()[size_t(list[i + 1 + size_t((k + 1) % count)])];
            n = n + KvGeVector3d((a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y));
        }
        m.normals.push_back(n.normal());
    }
    return m;
}

void expectPoint(const KvGePoint3d& got, const KvGePoint3d& want) {
    EXPECT_NEAR(got.x, want.x, 1e-9);
    EXPECT_NEAR(got.y, want.y, 1e-9);
    EXPECT_NEAR(got.z, want.z, 1e-9);
}

}  // namespace

TEST(Solids, TessellationMakesTheMeshOfEachShape) {
    struct Case {
        const char* what;
        std::function<bool(bool closed, Solid*& out)> make;
        size_t vertices, faces, closedFaces;
        KvGePoint3d min, max;
    };
    // Static, so the captureless lambdas below can use them and the pointer they hand out stays
    // valid. The one cone serves two rows, so each tessellate has to replace the mesh before it.
    static Cylinder cylinder;
    static Cone cone;
    static ConeBase base;
    // The cylinder has two rings of 8 vertices, 8 sides and, when closed, 2 discs: 16 vertices and
    // 8 or 10 faces, from z 1 to 1 + 3 = 4. A cone has one ring and an apex, and a negative height
    // puts the apex below the base: 1 - 3 = -2. The disc is one face whether closed or not.
    // Segment counts divisible by four let the ring touch the box on both axes.
    const Case cases[] = {
        {"cylinder along Z", [](bool c, Solid*& s) { cylinder.setClosed(c); s = &cylinder; return cylinder.tessellate(8, 2, 3, 1, 2); },
         16, 8, 10, {-2, -2, 1}, {2, 2, 4}},
        {"cone pointing down Z", [](bool c, Solid*& s) { cone.setClosed(c); s = &cone; return cone.tessellate(8, 2, -3, 1, 2); },
         9, 8, 9, {-2, -2, -2}, {2, 2, 1}},
        {"cone along X", [](bool c, Solid*& s) { cone.setClosed(c); s = &cone; return cone.tessellate(4, 1, 2, 0, 0); },
         5, 4, 5, {0, -1, -1}, {2, 1, 1}},
        {"disc along Y", [](bool c, Solid*& s) { base.setClosed(c); s = &base; return base.tessellate(4, 1, 5, 1, true); },
         4, 1, 1, {-1, 5, -1}, {1, 5, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool closed : {false, true}) {
            Solid* solid = nullptr;
            ASSERT_TRUE(c.make(closed, solid));
            const Mesh m = meshOf(*solid);
            // The same count holds open and closed, since the discs reuse the ring's vertices.
            EXPECT_EQ(m.vertices, c.vertices);
            EXPECT_EQ(m.faces, closed ? c.closedFaces : c.faces);
            expectPoint(m.min, c.min);
            expectPoint(m.max, c.max);
        }
    }
}

TEST(Solids, DiscsFaceTheWayTheyAreAskedToAndBadArgumentsMakeNothing) {
    ConeBase up, down;
    ASSERT_TRUE(up.tessellate(12, 1, 0, 2, true));
    ASSERT_TRUE(down.tessellate(12, 1, 0, 2, false));
    EXPECT_NEAR(meshOf(up).normals[0].z, 1, 1e-9);
    EXPECT_NEAR(meshOf(down).normals[0].z, -1, 1e-9);
    // A closed cone's base faces away from its apex.
    Cone cone;
    cone.setClosed(true);
    // The base lies at z 0.5 and the apex at 0.5 - 0.5 = 0, so away from the apex is +Z. Reading
    // back() relies on the base being the last face in the list.
    ASSERT_TRUE(cone.tessellate(12, 0.25, -0.5, 0.5, 2));
    EXPECT_NEAR(meshOf(cone).normals.back().z, 1, 1e-9);

    Cylinder cylinder;
    // Starts from a good mesh, so the first refused call also shows that a failure drops what was
    // there before.
    ASSERT_TRUE(cylinder.tessellate(8, 1, 1, 0, 2));
    // In turn: too few segments, no radius, no height, an axis beyond 2, and a radius that is not
    // a number.
    for (auto bad : std::vector<std::function<bool()>>{
             [&] { return cylinder.tessellate(2, 1, 1, 0, 2); }, [&] { return cylinder.tessellate(8, 0, 1, 0, 2); },
             [&] { return cylinder.tessellate(8, 1, 0, 0, 2); }, [&] { return cylinder.tessellate(8, 1, 1, 0, 3); },
             [&] { return cylinder.tessellate(8, NAN, 1, 0, 2); }}) {
        EXPECT_FALSE(bad());
        EXPECT_FALSE(cylinder.isTessellated());
    }
}

TEST(Solids, TheRendererShadesEachFaceByHowSquarelyItFacesTheViewer) {
    draxel_testing::HostSession host;
    const KvCmEntityColor blue(0, 190, 240);
    auto drawn = [&](const Solid& solid) {
        LambdaDrawable d;
        d.world = [&](KvGiWorldDraw* wd) {
            wd->subEntityTraits().setTrueColor(blue);
            wd->subEntityTraits().setFillType(kKvGiFillAlways);
            return solid.draw(wd->geometry());
        };
        draxel_testing::Picture pic;
        // Four units across 64 pixels make 16 pixels a unit. EXPECT is used because a gtest ASSERT
        // cannot return from a lambda that yields a value.
        EXPECT_TRUE(draxel_testing::renderTopView({&d}, KvGePoint3d(-2, -2, 0), KvGePoint3d(2, 2, 0), 64, 64, pic));
        return pic;
    };
    // From above, a cone's side slopes away (shaded darker); a closed cone's base looks
    // straight up (full colour).
    Cone open, closed;
    // Apex at z 0 and base at 1.5 with radius 1.5 give the 45 degree slope that the shading check
    // below counts on.
    ASSERT_TRUE(open.tessellate(24, 1.5, -1.5, 1.5, 2));
    closed.setClosed(true);
    ASSERT_TRUE(closed.tessellate(24, 1.5, -1.5, 1.5, 2));
    const draxel_testing::Picture side = drawn(open), top = drawn(closed);
    // Pixel 40 is half a unit right of the centre, well inside the circle and clear of the apex.
    const KvGiPixelBGRA32 &s = side.at(40, 32), &t = top.at(40, 32);
    EXPECT_EQ(t.b, 240);
    EXPECT_EQ(t.g, 190);
    // |n . view| of the side is sin(45 degrees): 0.35 + 0.65 * 0.707 of the colour.
    EXPECT_NEAR(s.b, 240 * (0.35 + 0.65 * std::sqrt(0.5)), 2);
    EXPECT_EQ(s.a, 255);
    // Outside the cone's circle nothing is drawn.
    EXPECT_EQ(top.at(2, 2).a, 0);
    // Nothing tessellated, nothing drawn.
    Cylinder none;
    // Starts true, so the check at the end passes only if draw was really called and returned
    // false.
    bool drew = true;
    LambdaDrawable d;
    d.world = [&](KvGiWorldDraw* wd) {
        drew = none.draw(wd->geometry());
        return true;
    };
    draxel_testing::Picture empty;
    ASSERT_TRUE(draxel_testing::renderTopView({&d}, KvGePoint3d(-2, -2, 0), KvGePoint3d(2, 2, 0), 8, 8, empty));
    EXPECT_FALSE(drew);
}
