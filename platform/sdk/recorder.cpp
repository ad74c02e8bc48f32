// The recorder: each service's channel, a JSON-lines file in the data folder and events of its kind.
#include <mutex>

#include "platform/core/events.h"
#include "platform/core/log.h"
#include "platform/sdk/jsonl.h"
#include "platform/sdk/sdk.h"

namespace lv::sdk {

using Json = nlohmann::ordered_json;

struct Channel::State {
    std::string kind, file, label;
    JsonLinesFile out;
    std::mutex mutex; // the folder and the once-only error
    std::filesystem::path folder;
    // Set when opening or appending fails; from then on writeLine skips the file until the next
    // setFolder clears it.
    bool failed = false;
};

namespace {
std::mutex channelsMutex;
// Built on first use, so a Channel that is a static object elsewhere can register whatever the
// initialization order. The list is complete before that channel's constructor ends, so it is also
// destroyed after the channel.
std::vector<Channel*>& channels() {
    static std::vector<Channel*> list;
    return list;
}
std::filesystem::path& dataFolder() {
    static std::filesystem::path folder;
    return folder;
}
} // namespace

Channel::Channel(std::string kind, std::string file, std::string label) : state_(std::make_unique<State>()) {
    state_->kind = std::move(kind);
    state_->file = std::move(file);
    state_->label = std::move(label);
    std::lock_guard lock(channelsMutex);
    channels().push_back(this);
}

Channel::~Channel() {
    std::lock_guard lock(channelsMutex);
    std::erase(channels(), this);
}

void Channel::setFolder(const std::filesystem::path& dir, std::uint64_t cap) {
    // Carried out of the locked block so that the error is logged with the channel's mutex free.
    std::string failure;
    {
        std::lock_guard lock(state_->mutex);
        state_->out.close();
        state_->folder = dir;
        state_->failed = false;
        if (dir.empty()) return;
        std::error_code ec;
        // The error code keeps this from throwing; a folder that could not be made shows up as the
        // failure of the open below.
        std::filesystem::create_directories(dir, ec);
        failure = state_->out.open(dir / state_->file, cap);
        state_->failed = !failure.empty();
    }
    if (!failure.empty())
        Log::error(state_->label + " cannot write " + failure + "; " + state_->kind +
                   " calls go to the event stream only");
}

// Tells where the file belongs, even when opening it failed; empty when no folder is set.
std::filesystem::path Channel::file() const {
    std::lock_guard lock(state_->mutex);
    return state_->folder.empty() ? std::filesystem::path() : state_->folder / state_->file;
}

namespace {
void writeLine(Channel::State& s, const Json& fields) {
    std::string failure;
    {
        std::lock_guard lock(s.mutex);
        if (s.failed || !s.out.isOpen()) return;
        // Indent -1 keeps the object on one line, as the format needs. With the replace handler,
        // invalid UTF-8 becomes U+FFFD; the default handler would throw out of record before the
        // event was emitted.
        failure = s.out.append(fields.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        if (!failure.empty()) s.failed = true; // one line, not one per call
    }
    if (!failure.empty())
        Log::error(s.label + " cannot write " + failure + "; " + s.kind +
                   " calls go to the event stream only");
}
} // namespace

void Channel::record(const Json& fields) {
    writeLine(*state_, fields);
    Events::emit(state_->kind, fields);
}

void Channel::recordStamped(const Json& fields, std::int64_t frame, double time) {
    writeLine(*state_, fields);
    Events::emitStamped(state_->kind, frame, time, fields);
}

void setDataFolder(const std::filesystem::path& dir) {
    std::vector<Channel*> list;
    {
        std::lock_guard lock(channelsMutex);
        dataFolder() = dir;
        // Copied so that channelsMutex is not held while each channel opens its file.
        list = channels();
    }
    for (Channel* c : list)
        c->setFolder(dir);
}

} // namespace lv::sdk
