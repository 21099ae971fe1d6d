// Reads fixture files into memory, each once, and builds their models.
#include "keymap_fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

namespace glimwerk::x11::fixtures {

// Loads captured replies on first use and keeps them, along with the keymaps built from them, in
// function-local maps for the rest of the program. Both maps hand out references, which stay valid
// because std::map doesn't move its elements when others are inserted. A fixture that can't be
// read is reported on first use and then stays cached as an empty reply.
const std::vector<std::uint8_t>& reply(const std::string& layout, const std::string& name)
{
    static std::map<std::string, std::vector<std::uint8_t>> read;
    const std::string path = std::string(GLIMWERK_FIXTURES) + "/" + layout + "/" + name + ".bin";
    auto [it, fresh] = read.try_emplace(path);
    if (fresh) {
        std::ifstream file(path, std::ios::binary);
        it->second.assign(std::istreambuf_iterator<char>(file), {});
        EXPECT_FALSE(it->second.empty()) << "no fixture " << path;
    }
    return it->second;
}

const KeyboardMap& xkb_map(const std::string& layout)
{
    static std::map<std::string, KeyboardMap> built;
    auto it = built.find(layout);
    if (it == built.end()) {
        std::optional<KeyboardMap> map =
            KeyboardMap::from_xkb(reply(layout, "xkb_get_map"), reply(layout, "xkb_get_names"));
        EXPECT_TRUE(map.has_value()) << layout << ": the captured replies were refused";
        // A refused layout is stored as an empty map, so later calls neither parse it again nor
        // repeat the failure.
        it = built.emplace(layout, map.value_or(KeyboardMap{})).first;
    }
    return it->second;
}

KeyboardState xkb_state(const std::string& layout)
{
    std::optional<KeyboardState> state = parse_xkb_state(reply(layout, "xkb_get_state"));
    EXPECT_TRUE(state.has_value()) << layout << ": the captured state was refused";
    return state.value_or(KeyboardState{});
}

}  // namespace glimwerk::x11::fixtures
