#ifndef VELA_VIDEO_C_TEXTURE_LIST_H
#define VELA_VIDEO_C_TEXTURE_LIST_H

#include <vector>

#include "engine/io/path.h"
#include "engine/core/velaTypes.h"

namespace vela {
namespace video {

class ITexture;

// The textures a driver holds, one reference per entry. Adding, removing and
// finding an entry by name key or by texture take constant time on average:
// two hash tables lead to the entries. Removing leaves a hole and adding
// appends; the name-key order is put together again (holes closed, the new
// entries sorted in) only when an entry is asked for by its index.
class CTextureList {
 public:
  CTextureList() = default;
  CTextureList(const CTextureList&) = delete;
  CTextureList& operator=(const CTextureList&) = delete;

  // Grabs texture and lists it (once more when it is listed already).
  void add(ITexture* texture);
  // Takes every entry of texture out and drops its references; false when
  // there was none.
  bool remove(ITexture* texture);
  // The listed texture whose name key (io::SNamedPath::makeKey) is that of
  // name, found without making the key; of several, the one added first.
  // Null when there is none.
  ITexture* findName(const io::path& name) const;
  bool contains(const ITexture* texture) const;
  // Entry i in name-key order (equal keys in the order they were added); null
  // when i is out of range.
  ITexture* at(u32 i);
  u32 size() const { return Live; }
  // Gives texture the name; its entries move to the place of the new name.
  void rename(ITexture* texture, const io::path& name);
  // Drops every texture and empties the list.
  void clear();

 private:
  struct SEntry {
    ITexture* Texture;  // null: a hole left by a removal
    u32 NameHash;
    u32 Order;  // position among all adds: the tie-break of equal names
  };

  // Open addressing with linear probing over (hash, entry index) cells; cells
  // whose hashes match lead to candidate entries. Taking a cell out moves later
  // cells of its run back, so no tombstones build up.
  class CSlotTable {
   public:
    void reset(u32 entries);
    void insert(u32 hash, u32 entry);
    void erase(u32 hash, u32 entry);
    // f(entry) for every cell of the hash until f answers false.
    template <typename F>
    void forEach(u32 hash, F f) const {
      if (Cells.empty()) return;
      for (u32 i = home(hash); Cells[i].EntryPlusOne; i = (i + 1) & Mask)
        if (Cells[i].Hash == hash && !f(Cells[i].EntryPlusOne - 1)) return;
    }

   private:
    struct SCell {
      u32 Hash;
      u32 EntryPlusOne;  // 0: empty
    };
    u32 home(u32 hash) const { return static_cast<u32>((static_cast<u64>(hash) * 0x9E3779B97F4A7C15ull) >> Shift); }
    void grow();

    std::vector<SCell> Cells;
    u32 Mask = 0;
    u32 Count = 0;
    u32 Shift = 64;
  };

  // Hash of the key of name.
  static u32 keyHashOf(const io::path& name);
  static u32 pointerHash(const ITexture* texture);
  // Closes the holes, keeping the order of the entries (compact: and
  // points the tables to the entries' new places).
  void closeHoles();
  void compact();
  // Closes the holes and sorts the entries added since the last time in.
  void arrange();
  void rebuildTables();
  // Takes the entries of texture out without dropping it; their number.
  u32 unlist(ITexture* texture);
  void append(ITexture* texture);

  std::vector<SEntry> Entries;
  u32 SortedEnd = 0;  // Entries before it are in name-key order (holes aside)
  u32 Live = 0;
  u32 NextOrder = 0;
  CSlotTable ByName;
  CSlotTable ByTexture;
};

}  // namespace video
}  // namespace vela

#endif
