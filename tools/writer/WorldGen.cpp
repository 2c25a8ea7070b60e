/*
 * Turns a seed and a set of options into a folder of client data files. The map comes first,
 * because hueing its statics decides which recoloured tiles exist. Art, radar colours and tile
 * data are then written for the base tiles and for those recoloured ones, found through the shared
 * RecolouredTiles object. The hue, font, gump, animation and skill files take nothing from the
 * earlier steps.
 */
#include "writer/WorldGen.h"

#include <stdexcept>
#include <vector>

#include "writer/ArtWriter.h"
#include "writer/MapWriter.h"
#include "writer/RadarColWriter.h"
#include "writer/TexmapWriter.h"
#include "writer/TileDataWriter.h"
#include "writer/WorldArt.h"
#include "writer/WorldHues.h"
#include "writer/WorldInterface.h"
#include "writer/WorldStatics.h"
#include "writer/WorldTerrain.h"
#include "writer/WorldVariety.h"

namespace writer {

namespace {

void CheckRegion(const WorldOptions& o) {
    if (o.facet < 0 || o.facet >= kFacetCount) {
        throw std::invalid_argument("the facet must be 0.." + std::to_string(kFacetCount - 1));
    }
    FacetGeometry g = WorldGeometry(o);
    // Subtracting the region's size from the map's avoids the overflow that blockX + blocksWide
    // could cause. For a map 768 blocks wide and a region of 32, the last blockX accepted is 736.
    if (o.blocksWide <= 0 || o.blocksHigh <= 0 || o.blockX < 0 || o.blockY < 0 ||
        o.blockX > g.width - o.blocksWide || o.blockY > g.height - o.blocksHigh) {
        throw std::invalid_argument("the region must be a non-empty rectangle inside the " +
                                    std::to_string(g.width) + " x " + std::to_string(g.height) +
                                    " block map");
    }
}

// Statics of hued records become the tiles of their pairs, without a hue.
void Recolour(world::RecolouredTiles& tiles, std::vector<world::PlacedStatic>& statics) {
    for (world::PlacedStatic& s : statics) {
        if (s.hue != 0) {
            // TileFor must see the hue before it is cleared. It returns the same id for a repeated
            // pair, so equal statics share one tile.
            s.tile = tiles.TileFor(s.tile, s.hue);
            s.hue = 0;
        }
    }
}

// Fills the region block by block, writes the map and statics files and returns the number of
// statics placed. `recoloured` gains tiles here when recolouredHues is set; otherwise it is left
// as it came.
uint64_t WriteMap(const WorldOptions& o, world::RecolouredTiles& recoloured) {
    world::Terrain terrain(o.seed);
    FacetGeometry g = WorldGeometry(o);
    MapWriter map(g.width, g.height);
    std::vector<world::PlacedStatic> statics;
    uint64_t count = 0;
    for (int bx = o.blockX; bx < o.blockX + o.blocksWide; ++bx) {
        for (int by = o.blockY; by < o.blockY + o.blocksHigh; ++by) {
            world::BlockCells cells =
                o.variety ? world::VarietyBlock(terrain, o.seed, bx, by) : terrain.Block(bx, by);
            for (int y = 0; y < 8; ++y) {
                for (int x = 0; x < 8; ++x) {
                    // Cells are indexed row first, while the map takes absolute x and y: column 3
                    // of block 10 is x = 83.
                    const world::Cell& c = cells.cells[y][x];
                    map.SetCell(bx * 8 + x, by * 8 + y, c.tile, c.z);
                }
            }
            // The vector is reused, so it is emptied to keep the hueing, the adding and the count
            // below to this block's statics.
            statics.clear();
            if (o.variety) {
                world::PlaceVarietyStatics(o.seed, bx, by, cells, statics);
            } else {
                world::PlaceStatics(terrain, o.seed, bx, by, cells, statics);
            }
            // Hues are set before Recolour, which skips statics whose hue is 0.
            world::HueStatics(o.seed, cells.house, o.variety, statics);
            if (o.recolouredHues) {
                Recolour(recoloured, statics);
            }
            for (const world::PlacedStatic& s : statics) {
                map.AddStatic(s.x, s.y, static_cast<int8_t>(s.z), s.tile, s.hue);
            }
            count += statics.size();
        }
    }
    const std::string n = std::to_string(o.facet);
    // Statics go into the .mul pair in both branches; a modern folder changes the form of the map
    // alone.
    if (o.modern) {
        map.WriteContainer(o.outDir + "/map" + n + "LegacyMUL.uop", o.facet, o.containers);
        map.WriteStatics(o.outDir + "/statics" + n + ".mul", o.outDir + "/staidx" + n + ".mul");
    } else {
        map.Write(o.outDir + "/map" + n + ".mul", o.outDir + "/statics" + n + ".mul",
                  o.outDir + "/staidx" + n + ".mul");
    }
    return count;
}

// The one choice of land tiles for the art, the tile data and the summary, so that they cover the
// same set.
const std::vector<world::LandTile>& LandTilesOf(const WorldOptions& o) {
    return o.variety ? world::VarietyLandTiles() : world::LandTiles();
}

// The art and radar colour of static tile `tile` and of its recoloured tiles.
void AddStaticArt(uint16_t tile, const world::Image16& img,
                  const world::RecolouredTiles& recoloured, ArtWriter& art, RadarColWriter& radar) {
    art.AddStatic(tile, img.width, img.height, img.pixels);
    radar.SetStatic(tile, world::MeanColor(img.pixels));
    // Recoloured tiles are keyed by their own ids, so those of one base tile are found by going
    // through them all. Without recolouring the map is empty and just the base tile is written.
    for (const auto& [id, pair] : recoloured.Tiles()) {
        if (pair.base == tile) {
            art.AddStatic(id, img.width, img.height,
                          world::RecolouredTiles::Recolour(img.pixels, pair.hue));
            // The base art's mean is recoloured as a single colour. Under a partial hue a mean
            // that is not grey therefore stays as it is, even where grey pixels of the art
            // changed.
            radar.SetStatic(
                id, world::RecolouredTiles::Recolour(world::MeanColor(img.pixels), pair.hue));
        }
    }
}

// Art, ground textures and radar colours: a tile's radar colour is the mean colour of its
// art image.
void WriteLand(const WorldOptions& o, const world::RecolouredTiles& recoloured) {
    ArtWriter art;
    TexmapWriter textures;
    RadarColWriter radar;
    for (const world::LandTile& tile : LandTilesOf(o)) {
        // One texture gives both the ground texture and the land art, and the radar colour is
        // taken from that art, so the three match.
        world::GroundTexture tex = world::MakeGroundTexture(o.seed, tile);
        textures.Add(tile.id, tex.side, tex.pixels);
        world::Image16 img = world::MakeLandArt(tex);
        art.AddLand(tile.id, img.pixels);
        radar.SetLand(tile.id, world::MeanColor(img.pixels));
    }
    for (const world::StaticTile& tile : world::StaticTiles()) {
        AddStaticArt(tile.id, world::MakeStaticArt(o.seed, tile), recoloured, art, radar);
    }
    // The variety flag is part of the loop condition: variety statics are added to the sample
    // world's statics, not put in their place.
    for (int i = 0; o.variety && i < world::kVarietyStatics; ++i) {
        AddStaticArt(world::VarietyStaticTile(i), world::MakeVarietyStatic(o.seed, i), recoloured,
                     art, radar);
    }
    // A full-size index: every static tile number has an entry, most of them empty.
    if (o.modern) {
        art.WriteContainer(o.outDir + "/artLegacyMUL.uop", o.containers);
    } else {
        art.Write(o.outDir + "/art.mul", o.outDir + "/artidx.mul", 0x10000);
    }
    textures.Write(o.outDir + "/texmaps.mul", o.outDir + "/texidx.mul", 0x4000);
    radar.Write(o.outDir + "/radarcol.mul", RadarColWriter::kAllEntries);
}

uint32_t PartialHueFlag(uint16_t tile) {
    return world::PartialHueTile(tile) ? world::kPartialHueFlag : 0;
}

// The tile data of static tile `tile` and of its recoloured tiles.
void SetStatic(TileDataWriter& tiledata, uint16_t tile, uint32_t flags, uint8_t height,
               const char* name, const world::RecolouredTiles& recoloured) {
    tiledata.SetStatic(tile, flags | PartialHueFlag(tile), height, name);
    for (const auto& [id, pair] : recoloured.Tiles()) {
        if (pair.base == tile) {
            // A recoloured tile does not get the partial-hue flag of its base: its pixels already
            // hold the hue, and WriteMap has cleared the hue of its statics.
            tiledata.SetStatic(id, flags, height, name);
        }
    }
}

void WriteTileData(const WorldOptions& o, const world::RecolouredTiles& recoloured) {
    TileDataWriter tiledata(o.newerTileData ? TileDataWriter::Layout::Newer
                                            : TileDataWriter::Layout::Classic);
    for (const world::StaticTile& tile : world::StaticTiles()) {
        SetStatic(tiledata, tile.id, tile.flags, tile.height, tile.name, recoloured);
    }
    for (int i = 0; o.variety && i < world::kVarietyStatics; ++i) {
        // Seed and index must match those WriteLand gives MakeVarietyStatic, so that height and
        // art belong to the same static.
        SetStatic(tiledata, world::VarietyStaticTile(i), 0, world::VarietyStaticHeight(o.seed, i),
                  "thing", recoloured);
    }
    if (o.newerTileData) {
        for (const world::LandTile& tile : LandTilesOf(o)) {
            // The texture id can equal the tile id because WriteLand adds each texture under its
            // tile's id.
            tiledata.SetLand(tile.id, 0, tile.id);
        }
    }
    tiledata.Write(o.outDir + "/tiledata.mul", 0xC000);
}

}  // namespace

FacetGeometry WorldGeometry(const WorldOptions& o) {
    // The wide map is requested by its number of blocks, 896 * 512 = 458752; 0 asks for the
    // facet's usual size.
    const uint64_t wide = o.wideMap ? FacetGeometry{896, 512}.Blocks() : 0;
    return FacetGeometryFor(o.facet, wide);
}

WorldSummary GenerateWorld(const WorldOptions& options) {
    // Runs before any writer, so a bad region throws without leaving files behind.
    CheckRegion(options);
    WorldSummary summary;
    summary.blocks = options.blocksWide * options.blocksHigh;
    world::RecolouredTiles recoloured;
    // Has to precede WriteLand and WriteTileData, which read `recoloured`: before this call it is
    // empty, and the recoloured ids used on the map would get neither art nor tile data.
    summary.statics = WriteMap(options, recoloured);
    WriteLand(options, recoloured);
    WriteTileData(options, recoloured);
    world::WriteHueFile(options.outDir);
    world::WriteFontFile(options.outDir, options.seed);
    // A null layout selects the .mul form of the gump files.
    world::WriteGumpFiles(options.outDir, options.modern ? &options.containers : nullptr);
    world::WriteAnimFiles(options.outDir);
    world::WriteSkillFiles(options.outDir);
    summary.landTiles = static_cast<int>(LandTilesOf(options).size());
    // Counts base tiles; recoloured ones are left out.
    summary.staticTiles = static_cast<int>(world::StaticTiles().size()) +
                          (options.variety ? world::kVarietyStatics : 0);
    return summary;
}

}  // namespace writer
