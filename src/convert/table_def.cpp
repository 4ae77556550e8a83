/*
 * Keeps the row and cell definitions of tables, per nesting level, from the control words that
 * row_definition_word passes in. definition_word sends each word by its first letter either to
 * table_word (row and cell words, and the words that start a border) or to border_word (\brdr...
 * properties). border_word changes the border started last, which level.border points at. Cell
 * properties build up in pending until \cellx appends them to the row's cells, and \trowd starts
 * the row afresh. row_definition gives out shared snapshots, which are rebuilt only when the
 * definition has really changed. Saving and restoring copy whole Definitions records and clear
 * their border pointers, because those pointers point into the record they were set in.
 */
#include "convert/table_def.h"

#include "convert/conversion.h"

#include <cstring>
#include <memory>

namespace {

// Deeper levels share the deepest one's definitions.
constexpr int max_levels = 8;
// A row keeps the first definitions of its cells; later \cellx words are dropped.
constexpr std::size_t max_defined_cells = 64;

struct LevelDefs {
  RowDef row;       // the definition rows end with
  CellDef pending;  // properties of the next \cellx
  // Points into pending.sides or row.sides of this same level. \cellx and \trowd reset those
  // records, and they set it to nullptr, so later \brdr... words cannot change a reset record.
  Border* border = nullptr;  // the border the border words describe, if any
  std::shared_ptr<const RowDef> snapshot;  // the row definition as rows last took it
  // Starts true, so the first row_definition call always builds a snapshot.
  bool changed = true;                     // since the snapshot
};

// Kept apart from TableDefState so that the live definitions can be copied whole into saved and
// back.
struct Definitions {
  LevelDefs levels[max_levels];
  // -1 when no border is being described. Otherwise it is the depth given to start_border, which
  // level_of clamps again on each use.
  int border_level = -1;  // the level of levels[].border
};

// The live definitions are the Definitions base of this state. saved holds at most one copy that
// was put aside.
struct TableDefState : FileState, Definitions {
  static constexpr StateSlot slot = StateSlot::table_def;
  Definitions saved;
  bool has_saved = false;
};

TableDefState& S(Conversion& cv) { return state_of<TableDefState>(cv); }

// Clamps the depth, so 0 or less uses level 1 and 10 uses level 8. Every level deeper than
// max_levels shares the last record.
LevelDefs& level_of(Conversion& cv, int depth) {
  if (depth < 1) depth = 1;
  if (depth > max_levels) depth = max_levels;
  return S(cv).levels[depth - 1];
}

bool is(const char* name, const char* word) { return std::strcmp(name, word) == 0; }

// The border kind a \brdr... word names; false when the word names none.
bool border_kind_word(const char* kind, BorderKind& out) {
  struct Entry {
    const char* name;
    BorderKind kind;
  };
  static const Entry entries[] = {
      {"s", BorderKind::solid},        {"th", BorderKind::solid},       {"sh", BorderKind::solid},
      {"hair", BorderKind::solid},     {"wavy", BorderKind::solid},     {"db", BorderKind::dbl},
      {"wavydb", BorderKind::dbl},     {"triple", BorderKind::dbl},     {"dot", BorderKind::dotted},
      {"dash", BorderKind::dashed},    {"dashsm", BorderKind::dashed},  {"dashd", BorderKind::dashed},
      {"dashdd", BorderKind::dashed},  {"dashdotstr", BorderKind::dashed},
      {"emboss", BorderKind::ridge},   {"engrave", BorderKind::groove}, {"outset", BorderKind::outset},
      {"inset", BorderKind::inset},    {"frame", BorderKind::solid},    {"none", BorderKind::none},
      {"nil", BorderKind::none},
  };
  // Exact names are checked first, in table order. Only names that match none of them reach the
  // prefix test.
  for (const Entry& e : entries) {
    if (is(kind, e.name)) {
      out = e.kind;
      return true;
    }
  }
  // The thick-thin families (\brdrtnthsg, \brdrthtnlg ...) are double lines.
  if (std::strncmp(kind, "tnth", 4) == 0 || std::strncmp(kind, "thtn", 4) == 0) {
    out = BorderKind::dbl;
    return true;
  }
  return false;
}

// Resets the border to its defaults before marking it set, so a side word that comes again starts
// that side over. It also makes this level's border the one that later \brdr... words describe.
void start_border(Conversion& cv, LevelDefs& level, int depth, Border& border) {
  border = Border{};
  border.set = true;
  level.border = &border;
  S(cv).border_level = depth;
}

// 4 and 5 index the row's borders between rows and between cells. border_start_word accepts them
// only for \trbrdr words.
int side_of(char c) {
  switch (c) {
    case 't': return side_top;
    case 'l': return side_left;
    case 'b': return side_bottom;
    case 'r': return side_right;
    case 'h': return 4;
    case 'v': return 5;
    default: return -1;
  }
}

enum class DefWord : std::uint8_t {
  cellx, clmgf, clmrg, clvmgf, clvmrg, clcbpat, clcfpat, clshdng, clvertalt, clvertalc, clvertalb,
  trowd, trleft, trgaph, trql, trqc, trqr, trwWidth, trftsWidth,
};

struct NamedWord {
  const char* name;
  DefWord word;
};

// Sorted by name, for a binary search.
constexpr NamedWord named_words[] = {
    {"cellx", DefWord::cellx},         {"clcbpat", DefWord::clcbpat},     {"clcfpat", DefWord::clcfpat},
    {"clmgf", DefWord::clmgf},         {"clmrg", DefWord::clmrg},         {"clshdng", DefWord::clshdng},
    {"clvertalb", DefWord::clvertalb}, {"clvertalc", DefWord::clvertalc}, {"clvertalt", DefWord::clvertalt},
    {"clvmgf", DefWord::clvmgf},       {"clvmrg", DefWord::clvmrg},       {"trftsWidth", DefWord::trftsWidth},
    {"trgaph", DefWord::trgaph},       {"trleft", DefWord::trleft},       {"trowd", DefWord::trowd},
    {"trqc", DefWord::trqc},           {"trql", DefWord::trql},           {"trqr", DefWord::trqr},
    {"trwWidth", DefWord::trwWidth},
};

// A binary search by strcmp order. It finds words only while named_words stays sorted, so a new
// entry must go in its sorted place.
const NamedWord* find_word(const char* name) {
  std::size_t low = 0, high = sizeof named_words / sizeof named_words[0];
  while (low < high) {
    std::size_t middle = (low + high) / 2;
    int order = std::strcmp(name, named_words[middle].name);
    if (order == 0) return &named_words[middle];
    if (order < 0) high = middle;
    else low = middle + 1;
  }
  return nullptr;
}

// A border word: \clbrdrX and \trbrdrX start the border of side X.
bool border_start_word(Conversion& cv, LevelDefs& level, int depth, const char* name) {
  // The prefix test is case sensitive.
  bool cell = std::strncmp(name, "clbrdr", 6) == 0;
  if (!cell && std::strncmp(name, "trbrdr", 6) != 0) return false;
  // The name must be exactly the prefix plus one side letter. "clbrdrb" gives bottom (2),
  // "trbrdrv" gives 5, and "clbrdrbx" gives -1.
  int side = name[6] != '\0' && name[7] == '\0' ? side_of(name[6]) : -1;
  // A cell has only four sides, so "clbrdrh" and "clbrdrv" are not taken.
  if (side < 0 || (cell && side > side_right)) return false;
  // Cell borders go into pending, the cell that the next \cellx ends. Row borders go into the
  // row's own sides.
  start_border(cv, level, depth, cell ? level.pending.sides[side] : level.row.sides[side]);
  return true;
}

bool table_word(Conversion& cv, LevelDefs& level, int depth, const char* name, std::int32_t param) {
  if (border_start_word(cv, level, depth, name)) return true;
  const NamedWord* found = find_word(name);
  if (found == nullptr) return false;
  CellDef& cell = level.pending;
  RowDef& row = level.row;
  switch (found->word) {
    // \cellx closes the pending cell at its right boundary in twips. Only the first
    // max_defined_cells cells are kept, but pending is reset and the border is detached either
    // way.
    case DefWord::cellx:
      cell.right = param;
      if (row.cells.size() < max_defined_cells) row.cells.push_back(cell);
      cell = CellDef{};
      level.border = nullptr;
      break;
    case DefWord::clmgf: cell.horizontal = Merge::first; break;
    case DefWord::clmrg: cell.horizontal = Merge::merged; break;
    case DefWord::clvmgf: cell.vertical = Merge::first; break;
    case DefWord::clvmrg: cell.vertical = Merge::merged; break;
    case DefWord::clcbpat: cell.background = param; break;
    case DefWord::clcfpat: cell.foreground = param; break;
    case DefWord::clshdng: cell.shading = param; break;
    case DefWord::clvertalt: cell.valign = VerticalAlign::top; break;
    case DefWord::clvertalc: cell.valign = VerticalAlign::center; break;
    case DefWord::clvertalb: cell.valign = VerticalAlign::bottom; break;
    // \trowd drops the whole row definition, the pending cell included, so the cells that follow
    // start from the defaults.
    case DefWord::trowd:
      row = RowDef{};
      cell = CellDef{};
      level.border = nullptr;
      break;
    case DefWord::trleft: row.left = param; break;
    case DefWord::trgaph: row.gap = param; break;
    case DefWord::trql: row.align = RowAlign::left; break;
    case DefWord::trqc: row.align = RowAlign::center; break;
    case DefWord::trqr: row.align = RowAlign::right; break;
    case DefWord::trwWidth: row.width = param; break;
    case DefWord::trftsWidth: row.width_unit = param; break;
  }
  return true;
}

// The word applies to the border started last, at border_level, and not to the depth of the
// paragraph it stands in. It is ignored when no border is current.
void border_word(Conversion& cv, const char* name, std::int32_t param) {
  auto& st = S(cv);
  if (st.border_level < 0) return;
  Border* border = level_of(cv, st.border_level).border;
  if (border == nullptr) return;
  BorderKind kind;
  if (is(name, "brdrw")) {
    // A negative width is stored as 0, the thinnest line.
    border->width = param < 0 ? 0 : param;
  } else if (is(name, "brdrcf")) {
    border->color = param;
  } else if (border_kind_word(name + 4, kind)) {
    border->kind = kind;
    // \brdrth is solid, and it is at least 30 twips wide even when an earlier \brdrw set a thinner
    // width.
    if (is(name, "brdrth") && border->width < 30) border->width = 30;
  } else if (is(name, "brdrt") || is(name, "brdrb") || is(name, "brdrl") || is(name, "brdrr") ||
             is(name, "brdrbar") || is(name, "brdrbtw")) {
    // A paragraph's border: the words after it describe that border, not a cell's.
    level_of(cv, st.border_level).border = nullptr;
  }
}

// Returns true only for the words this file takes as definition words. \chbrdr, \box and
// \pgbrdr... words return false, but first they detach the current border so that the \brdr...
// words after them do not change a cell. \brdr... words return true even when no border is
// current.
bool definition_word(Conversion& cv, const char* name, std::int32_t param, int depth) {
  auto& st = S(cv);
  switch (name[0]) {
    case 'c':
      if (is(name, "chbrdr")) {
        if (st.border_level >= 0) level_of(cv, st.border_level).border = nullptr;
        return false;
      }
      return table_word(cv, level_of(cv, depth), depth, name, param);
    case 't':
      return table_word(cv, level_of(cv, depth), depth, name, param);
    case 'b':
      if (std::strncmp(name, "brdr", 4) == 0) {
        border_word(cv, name, param);
        return true;
      }
      if (is(name, "box") && st.border_level >= 0) level_of(cv, st.border_level).border = nullptr;
      return false;
    case 'p':
      // Page borders (\pgbrdrt ...) describe no cell.
      if (std::strncmp(name, "pgbrdr", 6) == 0 && st.border_level >= 0)
        level_of(cv, st.border_level).border = nullptr;
      return false;
    default:
      return false;
  }
}

}  // namespace

// Builds a new snapshot only when there is none yet, or when the definition changed and now
// differs from the snapshot. Example: the same \trowd ... \cellx words written again before each
// row set changed, but the contents compare equal, so every row gets the same pointer. changed is
// cleared in both cases.
std::shared_ptr<const RowDef> row_definition(Conversion& cv, int depth) {
  LevelDefs& level = level_of(cv, depth);
  if (!level.snapshot || (level.changed && !(*level.snapshot == level.row)))
    level.snapshot = std::make_shared<const RowDef>(level.row);
  level.changed = false;
  return level.snapshot;
}

// Clears the live and the saved definitions, and the snapshots with them.
void reset_row_definitions(Conversion& cv) {
  auto& st = S(cv);
  static_cast<Definitions&>(st) = Definitions{};
  st.saved = Definitions{};
  st.has_saved = false;
}

namespace {

// The border pointers point into the record they were set in: a copy describes no border.
void forget_borders(Definitions& d) {
  for (LevelDefs& level : d.levels) level.border = nullptr;
  d.border_level = -1;
}

}  // namespace

// Puts the live definitions aside without their border pointers, then starts a fresh set. A second
// save overwrites the first copy.
void save_row_definitions(Conversion& cv) {
  auto& st = S(cv);
  st.saved = static_cast<Definitions&>(st);
  forget_borders(st.saved);
  st.has_saved = true;
  static_cast<Definitions&>(st) = Definitions{};
}

// Does nothing without a save. The restored record's border pointers are cleared, since they were
// set in another record.
void restore_row_definitions(Conversion& cv) {
  auto& st = S(cv);
  if (!st.has_saved) return;
  static_cast<Definitions&>(st) = st.saved;
  forget_borders(st);
  st.saved = Definitions{};
  st.has_saved = false;
}

bool row_definition_word(Conversion& cv, const char* name, bool has_param, std::int32_t param, int depth,
                         bool in_nested_props) {
  // A word without a parameter counts as 0, so a bare \cellx puts the right boundary at 0.
  if (!has_param) param = 0;
  // Nested tables keep their definitions in their properties group; every other
  // definition is the top level's.
  depth = in_nested_props ? (depth < 2 ? 2 : depth) : 1;
  bool taken = definition_word(cv, name, param, depth);
  if (taken) level_of(cv, depth).changed = true;
  // A border word changes the level the border was started in, which can differ from depth. That
  // level is marked changed too, so its next snapshot is built afresh.
  if (taken && S(cv).border_level >= 0) level_of(cv, S(cv).border_level).changed = true;
  return taken;
}

FileState* make_state_table_def() { return new TableDefState(); }
