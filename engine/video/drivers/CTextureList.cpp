/*
 * Keeps a driver's textures in one array, reached through two hash tables that map a name-key hash
 * and a pointer hash to array indices. An entry goes in through append and out through unlist, and
 * both update the two tables in step with the array. Removal just nulls an entry, so indices held
 * in the tables stay valid until closeHoles moves entries, after which the tables must be rebuilt.
 * Sorting is put off until an entry is asked for by index. References are grabbed in add and
 * dropped in remove and clear, while a rename moves entries without touching the count.
 */
#include "engine/video/drivers/CTextureList.h"

#include <algorithm>
#include <cstdint>

#include "engine/video/drivers/ITexture.h"

namespace vela {
namespace video {

namespace {

// A name's unit as its key has it: '\\' becomes '/', A-Z become a-z.
wchar_t keyUnit(wchar_t c) { return c == L'\\' ? L'/' : core::locale_lower(c); }

// key == makeKey (name), comparing as path equality does.
bool keyOfName(const io::path& key, const io::path& name) {
  const wchar_t* k = key.c_str();
  const wchar_t* n = name.c_str();
  for (u32 i = 0; k[i] && n[i]; ++i)
    if (k[i] != keyUnit(n[i])) return false;
  // The loop stops at the end of the shorter string, so the sizes must agree too: "a/b" would
  // otherwise match "a/b.png".
  return key.size() == name.size();
}

bool entryBefore(const ITexture* a, u32 orderA, const ITexture* b, u32 orderB) {
  const io::path& ka = a->getName().getInternalName();
  const io::path& kb = b->getName().getInternalName();
  if (ka < kb) return true;
  if (kb < ka) return false;
  // Order makes this a strict total order, so equal names keep their adding order even though
  // std::sort is not stable.
  return orderA < orderB;
}

}  // namespace

void CTextureList::CSlotTable::reset(u32 entries) {
  u32 capacity = 16;
  while (capacity < 2 * entries + 2) capacity *= 2;
  Cells.assign(capacity, SCell{0, 0});
  Mask = capacity - 1;
  Count = 0;
  // Shift leaves as many top bits as the capacity needs: 16 cells give 60, so home yields 0 to 15.
  Shift = 64;
  for (u32 c = capacity; c > 1; c >>= 1) --Shift;
}

void CTextureList::CSlotTable::grow() {
  std::vector<SCell> old;
  old.swap(Cells);
  // The old cell count is passed as the entry count, so 16 cells become 64 (the first power of two
  // from 34 up).
  reset(static_cast<u32>(old.size()));
  for (const SCell& cell : old)
    if (cell.EntryPlusOne) insert(cell.Hash, cell.EntryPlusOne - 1);
}

void CTextureList::CSlotTable::insert(u32 hash, u32 entry) {
  // At most half the cells are taken, so a probe meets an empty cell and ends. An unused table has
  // no cells and gets its first 16 here; the ninth entry makes it grow.
  if (2 * (Count + 1) > Cells.size()) grow();
  u32 i = home(hash);
  while (Cells[i].EntryPlusOne) i = (i + 1) & Mask;
  Cells[i].Hash = hash;
  Cells[i].EntryPlusOne = entry + 1;
  ++Count;
}

void CTextureList::CSlotTable::erase(u32 hash, u32 entry) {
  if (Cells.empty()) return;
  u32 hole = home(hash);
  while (Cells[hole].EntryPlusOne != entry + 1) {
    if (!Cells[hole].EntryPlusOne) return;
    hole = (hole + 1) & Mask;
  }
  // A later cell of the run moves into the hole unless its home lies after
  // the hole (cyclically, up to the cell itself).
  for (u32 j = (hole + 1) & Mask; Cells[j].EntryPlusOne; j = (j + 1) & Mask) {
    const u32 h = home(Cells[j].Hash);
    // With hole 2 and j 3, a cell of home 3 stays and one of home 2 moves back. Across the wrap,
    // hole 15 and j 0, home 0 stays and home 15 moves.
    const bool stays = hole <= j ? (hole < h && h <= j) : (hole < h || h <= j);
    if (stays) continue;
    Cells[hole] = Cells[j];
    hole = j;
  }
  Cells[hole] = SCell{0, 0};
  --Count;
}

u32 CTextureList::pointerHash(const ITexture* texture) {
  const std::uintptr_t p = reinterpret_cast<std::uintptr_t>(texture);
  // Widened before the shift, as shifting a 32-bit pointer value by 32 would be undefined.
  return static_cast<u32>(p ^ (static_cast<u64>(p) >> 32));
}

void CTextureList::add(ITexture* texture) {
  if (!texture) return;
  texture->grab();
  append(texture);
}

void CTextureList::append(ITexture* texture) {
  const u32 holes = static_cast<u32>(Entries.size()) - Live;
  // Compacting waits for more holes than live entries plus 32, which spreads its cost over many
  // removals. It must precede taking the index below.
  if (holes > Live + 32) compact();
  if (NextOrder == UINT32_MAX) {
    // Renumbered in the current order before the counter runs out.
    arrange();
    NextOrder = 0;
    for (SEntry& e : Entries) e.Order = NextOrder++;
  }
  const u32 index = static_cast<u32>(Entries.size());
  Entries.push_back(SEntry{texture, keyHashOf(texture->getName().getInternalName()), NextOrder++});
  ++Live;
  ByName.insert(Entries.back().NameHash, index);
  ByTexture.insert(pointerHash(texture), index);
}

u32 CTextureList::unlist(ITexture* texture) {
  u32 taken = 0;
  const u32 hash = pointerHash(texture);
  for (;;) {
    u32 found = UINT32_MAX;
    // Erasing moves cells, so the walk stops at one match and the search starts again for the next
    // duplicate.
    ByTexture.forEach(hash, [&](u32 entry) {
      if (Entries[entry].Texture != texture) return true;
      found = entry;
      return false;
    });
    if (found == UINT32_MAX) break;
    ByTexture.erase(hash, found);
    ByName.erase(Entries[found].NameHash, found);
    Entries[found].Texture = nullptr;
    --Live;
    ++taken;
  }
  if (taken && Live == 0) {
    // Nothing left: start over without holes (the tables are empty already).
    Entries.clear();
    SortedEnd = 0;
  }
  return taken;
}

bool CTextureList::remove(ITexture* texture) {
  if (!texture) return false;
  // The references go last: a texture that goes away may call back.
  const u32 taken = unlist(texture);
  for (u32 i = 0; i < taken; ++i) texture->drop();
  return taken != 0;
}

// FNV-1a over the key's units up to the first zero, which ends the key for
// its comparisons too (a key is its own key).
u32 CTextureList::keyHashOf(const io::path& name) {
  u32 h = 2166136261u;
  for (const wchar_t* c = name.c_str(); *c; ++c) {
    h ^= static_cast<u32>(keyUnit(*c));
    h *= 16777619u;
  }
  return h;
}

ITexture* CTextureList::findName(const io::path& name) const {
  ITexture* best = nullptr;
  u32 bestOrder = 0;
  ByName.forEach(keyHashOf(name), [&](u32 entry) {
    const SEntry& e = Entries[entry];
    // Cells come in probe order, not adding order, so the lowest Order decides. The full
    // comparison weeds out names that merely share a hash.
    if ((!best || e.Order < bestOrder) && keyOfName(e.Texture->getName().getInternalName(), name)) {
      best = e.Texture;
      bestOrder = e.Order;
    }
    return true;
  });
  return best;
}

bool CTextureList::contains(const ITexture* texture) const {
  bool found = false;
  ByTexture.forEach(pointerHash(texture), [&](u32 entry) {
    found = Entries[entry].Texture == texture;
    return !found;
  });
  return found;
}

ITexture* CTextureList::at(u32 i) {
  if (i >= Live) return nullptr;
  if (SortedEnd != Entries.size() || Entries.size() != Live) arrange();
  return Entries[i].Texture;
}

void CTextureList::rename(ITexture* texture, const io::path& name) {
  if (!texture) return;
  // Unlisted before the name changes, so that append hashes and files the entries under the new
  // name. A texture that is not listed is still renamed.
  const u32 listed = unlist(texture);
  texture->setName(name);
  for (u32 i = 0; i < listed; ++i) append(texture);
}

void CTextureList::clear() {
  std::vector<SEntry> entries;
  // The list is emptied before the first drop, so a texture that calls back while going away finds
  // no stale entries.
  entries.swap(Entries);
  Live = 0;
  SortedEnd = 0;
  ByName.reset(0);
  ByTexture.reset(0);
  for (const SEntry& e : entries)
    if (e.Texture) e.Texture->drop();
}

void CTextureList::closeHoles() {
  u32 to = 0;
  u32 sorted = 0;
  for (u32 from = 0; from < Entries.size(); ++from) {
    if (!Entries[from].Texture) continue;
    if (from < SortedEnd) ++sorted;
    Entries[to++] = Entries[from];
  }
  Entries.resize(to);
  // The sorted part shrinks by its own holes: with SortedEnd 3 and one hole before it, 2 remains.
  SortedEnd = sorted;
}

void CTextureList::compact() {
  closeHoles();
  rebuildTables();
}

void CTextureList::arrange() {
  closeHoles();
  auto before = [](const SEntry& a, const SEntry& b) { return entryBefore(a.Texture, a.Order, b.Texture, b.Order); };
  std::sort(Entries.begin() + SortedEnd, Entries.end(), before);
  // Just the new tail was sorted above; the merge joins it to the part already in order.
  std::inplace_merge(Entries.begin(), Entries.begin() + SortedEnd, Entries.end(), before);
  SortedEnd = static_cast<u32>(Entries.size());
  rebuildTables();
}

void CTextureList::rebuildTables() {
  // Needs an array without holes, as a null entry would be filed in the tables too.
  ByName.reset(Live);
  ByTexture.reset(Live);
  for (u32 i = 0; i < Entries.size(); ++i) {
    ByName.insert(Entries[i].NameHash, i);
    ByTexture.insert(pointerHash(Entries[i].Texture), i);
  }
}

}  // namespace video
}  // namespace vela
