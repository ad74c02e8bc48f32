/*
 * Keeps one program-wide list of sources in the order they were added, and everything else walks
 * it. Pieces are gathered forward, so a later source draws over an earlier one, and presses are
 * asked backward to match. covering() and key() both stop at the first source that covers the
 * screen, so the one named is the one offered the key.
 */
#include "platform/ui/top_layer.h"

#include <utility>

namespace lv::ui::topLayer {

namespace {

struct Entry {
    int token;
    TopLayerSource source;
};
struct Sources {
    int next = 1;
    std::vector<Entry> list;
};
Sources& sources() {
    static Sources s;
    return s;
}

} // namespace

int add(TopLayerSource source) {
    // Tokens count up from 1 and are not reused after a removal.
    const int token = sources().next++;
    sources().list.push_back({token, std::move(source)});
    return token;
}

void remove(int token) {
    std::erase_if(sources().list, [token](const Entry& e) { return e.token == token; });
}

std::vector<TopPiece> pieces(int width, int height) {
    std::vector<TopPiece> out;
    for (const Entry& e : sources().list) {
        if (!e.source.pieces) continue;
        std::vector<TopPiece> more = e.source.pieces(width, height);
        out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    return out;
}

std::optional<std::string> commandAt(Vec2 point, int width, int height) {
    const std::vector<Entry>& list = sources().list;
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (it->source.commandAt)
            if (std::optional<std::string> command = it->source.commandAt(point, width, height))
                return command;
    return std::nullopt;
}

std::string covering() {
    for (const Entry& e : sources().list)
        if (e.source.covering)
            if (std::string what = e.source.covering(); !what.empty()) return what;
    return "";
}

bool key(bool back) {
    // The search ends at this source even when it has no key handler.
    for (const Entry& e : sources().list)
        if (e.source.covering && !e.source.covering().empty()) return e.source.key && e.source.key(back);
    return false;
}

} // namespace lv::ui::topLayer
