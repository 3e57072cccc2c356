#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

// The icon art of the game's data, written from what the data says of each skill and effect:
//   player/quorvy.xml                the spellbook's results: category, "upgrade", "skin"
//   strings/pc_en.xml                each result's element ("elementCC_II")
//   skills/CC_II/effect.xml, effect+.xml, geffects/NNNN/effect.xml
//                                    the effects' icon ids ("gfx" > "icon" "id")
// Every image is a tq-imagegen shape list (tools/shape_image.h); scripts/make_icons writes the
// lists and texture files, then draws the images. The files, below the icon folder:
//   Big/I_CC_II.shapes, .tex         per result: its silhouette (the category), its colour (the
//                                    element), a glyph that sets it apart from the results of its
//                                    tier and element, and its tier in marks (a bar is five)
//   Big/I_CC_II_D.shapes, .tex       per dressed skill (one a recipe's "skin" names): the same
//                                    masked
//   Effects/effect_NNN.shapes        per icon id: on a plate, the icon of the lowest result
//                                    showing it, else an emblem (global and internal effects)
//   Effects/effect_none.shapes       the layer of every id no effect shows
//   Badges/badge_NN.shapes           per cooldown group, 0 to 19
//   skill_atlas.tex                  layer i: result i in ascending key order (its list index)
//   effect_atlas.tex                 layer n: icon id n, 0 to the largest id shown
//   badge_atlas.tex                  layer g: cooldown group g
// Each image is stored once: the big texture and the atlas layer name the same file.
namespace tq::tools {

enum class IconElement : uint8_t { Air, Water, Fire, Earth, None };

// One result of the recipes, as its icon shows it.
struct IconSkill {
    int32_t key = 0;
    std::string category;
    // The skill whose "+" form the result makes known; 0 none.
    int32_t upgrade = 0;
    // The unit skill the result dresses; 0 none.
    int32_t skin = 0;
    IconElement element = IconElement::None;
};

// An effect file that shows an icon: a skill's (its key) or a global effect's (its number).
struct IconUser {
    int32_t key = 0;
    bool global = false;
    friend bool operator<(const IconUser& a, const IconUser& b) {
        return a.global != b.global ? !a.global : a.key < b.key;
    }
};

struct IconSources {
    // Ascending keys, each once.
    std::vector<IconSkill> results;
    // Icon id to the effects that show it, skills first, each in ascending order.
    std::map<int32_t, std::vector<IconUser>> effectIcons;
};

// The largest icon id an effect may show: the effect atlas has a layer for every id up to it.
inline constexpr int32_t kMaxIconId = 999;

// Reads the sources below the data folder. False with a message naming the file for a file that
// cannot be read, a recipe without a result, a result given twice or an icon id outside 1 to
// kMaxIconId (the global effect "none" may name 0, the empty plate).
bool readIconSources(const std::string& dataFolder, IconSources& out, std::string& error);

// Every file of the icon art by its path below the icon folder, with its text.
std::map<std::string, std::string> iconArtFiles(const IconSources& sources);

// "CC_II" of a key: its tier and its index, two digits each.
std::string iconKeyText(int32_t key);

// tq-icongen DATA_FOLDER ICON_FOLDER: writes iconArtFiles of the data into the icon folder (its
// folders made as needed). 0 written, 1 unreadable data or an unwritable file, 2 wrong usage.
int runIconTool(int argc, const char* const* argv, std::ostream& errors);

} // namespace tq::tools
