#include "TrelvoVisionLib/VisionSectorPatch.h"

namespace trelvo {
namespace vision {

const int8_t kSectorRingDx[15] = {0, 1, 2, 2, 2, 1, 0, -1, -2, -2, -2, -1, 0, 1, 2};
const int8_t kSectorRingDy[15] = {-2, -2, -1, 0, 1, 2, 2, 2, 1, 0, -1, -2, -2, -2, -1};

const char* const kSectorTemplates[3][kSectorPatchSize] = {
    {
        "........233333334........",
        "......2222333334444......",
        ".....222223333344444.....",
        "....22222233333444444....",
        "...1122222333334444445...",
        "..111222222333444445555..",
        ".11111122223334444455555.",
        ".11111122223334445555555.",
        "1111111112233344455555555",
        "0111111112223445555555556",
        "0000011111.....5555566666",
        "0000000001.....5666666666",
        "0000000000.....6666666666",
        "000000000b.....7666666666",
        "00000bbbbb.....7777766666",
        "0bbbbbbbbbaa9888777777776",
        "bbbbbbbbaaa99988777777777",
        ".bbbbbbbaaa9998888777777.",
        ".bbbbbaaaaa9998888777777.",
        "..bbbbaaaaa999888888777..",
        "...baaaaaa999998888877...",
        "....aaaaaa99999888888....",
        ".....aaaaa9999988888.....",
        "......aaaa999998888......",
        "........a99999998........",
    },
    {
        "........222333333........",
        "......2222223333334......",
        ".....122222233333444.....",
        "....11222222333334444....",
        "...1111222223333444444...",
        "..111111222233334444444..",
        ".11111111222333444444555.",
        ".01111111222333444445555.",
        "0000111111223344444555555",
        "0000001111223344455555555",
        "0000000011.....5555555555",
        "0000000000.....5555555556",
        "0000000000.....6666666666",
        "0bbbbbbbbb.....6666666666",
        "bbbbbbbbbb.....7766666666",
        "bbbbbbbbaaa99887777666666",
        "bbbbbbaaaaa99887777776666",
        ".bbbbaaaaa99988877777776.",
        ".bbbaaaaaa99988877777777.",
        "..aaaaaaa99998888777777..",
        "...aaaaaa9999888887777...",
        "....aaaa9999988888877....",
        ".....aaa999998888887.....",
        "......a999999888888......",
        "........999999888........",
    },
    {
        "........222222333........",
        "......1222222333333......",
        ".....111222223333334.....",
        "....11112222233333344....",
        "...1111112222333334444...",
        "..111111122223333444444..",
        ".00011111122233344444444.",
        ".00001111122233344444445.",
        "0000001111122334444445555",
        "0000000011122334444555555",
        "0000000000.....4455555555",
        "b000000000.....5555555555",
        "bbbbbbbbbb.....5555555555",
        "bbbbbbbbbb.....6666666665",
        "bbbbbbbbaa.....6666666666",
        "bbbbbbaaaa998877766666666",
        "bbbbaaaaaa998877777666666",
        ".baaaaaaa999888777776666.",
        ".aaaaaaaa999888777777666.",
        "..aaaaaa999988887777777..",
        "...aaaa999998888777777...",
        "....aa999999888887777....",
        ".....a99999988888777.....",
        "......9999998888887......",
        "........999888888........",
    },
};

int sectorTemplateValue(int m, int position)
{
    const char c = kSectorTemplates[m][position / kSectorPatchSize][position % kSectorPatchSize];
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c == 'a' || c == 'b')
        return 10 + (c - 'a');
    return kSectorOutside;
}

int encodeSectorRuns(const uint8_t* map, const uint8_t* directions, uint8_t* mapOut, uint8_t* directionsOut)
{
    int n = 0;
    for (int r = 0; r < kSectorPatchSize; ++r) {
        int c = 0;
        while (c < kSectorPatchSize) {
            const int i = r * kSectorPatchSize + c;
            if (map[i] != kSectorOutside) {
                mapOut[n] = map[i];
                directionsOut[n] = directions[i];
                ++n;
                ++c;
                continue;
            }
            int run = 0;
            while (c + run < kSectorPatchSize && map[i + run] == kSectorOutside)
                ++run;
            mapOut[n] = static_cast<uint8_t>(100 + run);
            directionsOut[n] = directions[i];
            ++n;
            c += run;
        }
    }
    directionsOut[n] = 0;
    return n;
}

void buildSectorTables36(SectorTables36& tables)
{
    uint8_t directions[kSectorPatchPositions];
    for (int i = 0; i < kSectorPatchPositions; ++i)
        directions[i] = static_cast<uint8_t>((sectorTemplateValue(0, i) + 9) % 12);

    uint8_t map[kSectorPatchPositions];
    for (int n = 0; n < 36; ++n) {
        const int k = n / 3;
        const int m = n % 3;
        for (int i = 0; i < kSectorPatchPositions; ++i) {
            const int t = sectorTemplateValue(m, i);
            map[i] = t == kSectorOutside ? kSectorOutside : static_cast<uint8_t>(3 * ((t - k + 12) % 12));
        }
        tables.length = encodeSectorRuns(map, directions, tables.maps[n], tables.directions);
    }
}

const SectorTables36& sectorTables36()
{
    static const SectorTables36 tables = [] {
        SectorTables36 t{};
        buildSectorTables36(t);
        return t;
    }();
    return tables;
}

const SectorPositions36& sectorPositions36()
{
    static const SectorPositions36 positions = [] {
        SectorPositions36 p{};
        const SectorTables36& t = sectorTables36();
        for (int n = 0; n < 36; ++n) {
            int k = 0, j = 0;
            for (int r = 0; r < kSectorPatchSize; ++r) {
                int c = 0;
                while (c < kSectorPatchSize) {
                    const uint8_t v = t.maps[n][k];
                    if (v > 100) {
                        c += v - 100;
                    } else {
                        if (j < kSectorPositions36) {
                            p.row[j] = static_cast<uint8_t>(r);
                            p.col[j] = static_cast<uint8_t>(c);
                            p.direction[j] = t.directions[k];
                            p.value[n][j] = v;
                        }
                        ++j;
                        ++c;
                    }
                    ++k;
                }
            }
            p.count = j < kSectorPositions36 ? j : kSectorPositions36;
        }
        for (int n = 0; n < 36; ++n) {
            int k = 0;
            for (int sector = 0; sector < 12; ++sector)
                for (int j = 0; j < p.count; ++j)
                    if (p.value[n][j] == 3 * sector && k < kSectorPositions36)
                        p.bySector[n][k++] = static_cast<uint16_t>(j);
        }
        return p;
    }();
    return positions;
}

}  // namespace vision
}  // namespace trelvo
