// The CPU reference backend: texels in memory, kernels' C++ twins run over ranges of groups on a
// persistent thread pool. A dispatch allocates nothing once the pool exists and the bindings are known.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <fmt/format.h>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>

#include "platform/render/gpu/internal.h"

namespace lv::gpu {

// ---------------------------------------------------------------- texels

namespace cpu {

float unorm(std::uint8_t c) {
    return static_cast<float>(c) * (1.0f / 255.0f);
}

// The negated test also sends NaN to 0, because comparisons with NaN are false. nearbyint follows
// the current rounding mode, by default halves to even: 0.5 becomes 127.5 and is stored as 128.
std::uint8_t toUnorm(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    return static_cast<std::uint8_t>(std::nearbyint(v * 255.0f));
}

// i counts texels, not bytes. RGBA8 clamps to 0..1, while the float formats keep values outside
// that range; RFloat stores x alone and drops the rest. memcpy puts no alignment demand on data.
void storeTexel(std::uint8_t* data, ColorFormat format, std::size_t i, Vec4 value) {
    switch (format) {
    case ColorFormat::RGBA8: {
        std::uint8_t* p = data + i * 4;
        for (int c = 0; c < 4; ++c)
            p[c] = toUnorm(value[c]);
        return;
    }
    case ColorFormat::RFloat:
        std::memcpy(data + i * 4, &value.x, 4);
        return;
    case ColorFormat::RGBAFloat: {
        const float v[4] = {value.x, value.y, value.z, value.w};
        std::memcpy(data + i * 16, v, 16);
        return;
    }
    }
}

// Equal formats are copied bit for bit; others go through a Vec4 per texel. src and dst must not
// overlap, as memcpy requires.
void convert(const std::uint8_t* src, ColorFormat srcFormat, std::uint8_t* dst, ColorFormat dstFormat,
             std::size_t texels) {
    if (srcFormat == dstFormat) {
        std::memcpy(dst, src, texels * static_cast<size_t>(bytesPerTexel(srcFormat)));
        return;
    }
    for (std::size_t i = 0; i < texels; ++i)
        storeTexel(dst, dstFormat, i, loadTexel(src, srcFormat, i));
}

// Maps the centre of a destination texel back into the source. Shrinking width 4 to 2 gives sx =
// 2, so x = 0 lands on u = 1.0: nearest reads texel 1, linear has fu = 0.5 and averages texels 0
// and 1.
void blit(const RenderTexture::Storage& src, const RenderTextureDesc& sd, RenderTexture::Storage& dst,
          const RenderTextureDesc& dd) {
    const float sx = static_cast<float>(sd.width) / static_cast<float>(dd.width);
    const float sy = static_cast<float>(sd.height) / static_cast<float>(dd.height);
    const std::uint8_t* s = src.bytes.get();
    auto at = [&](int x, int y) {
        // Linear filtering asks for neighbours one texel outside the source; clamping repeats the
        // edge texel, as GL_CLAMP_TO_EDGE does.
        x = std::clamp(x, 0, sd.width - 1);
        y = std::clamp(y, 0, sd.height - 1);
        return loadTexel(s, sd.format, static_cast<size_t>(y) * sd.width + x);
    };
    for (int y = 0; y < dd.height; ++y)
        for (int x = 0; x < dd.width; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) * sx;
            const float v = (static_cast<float>(y) + 0.5f) * sy;
            Vec4 c;
            if (sd.linearFiltering) {
                const float fu = u - 0.5f, fv = v - 0.5f;
                // floor rather than a plain cast, which truncates towards zero: fu = -0.25 must
                // give x0 = -1 and tx = 0.75, not x0 = 0 and a negative weight.
                const int x0 = static_cast<int>(std::floor(fu)), y0 = static_cast<int>(std::floor(fv));
                const float tx = fu - static_cast<float>(x0), ty = fv - static_cast<float>(y0);
                const Vec4 bottom = glm::mix(at(x0, y0), at(x0 + 1, y0), tx);
                const Vec4 top = glm::mix(at(x0, y0 + 1), at(x0 + 1, y0 + 1), tx);
                c = glm::mix(bottom, top, ty);
            } else {
                c = at(static_cast<int>(std::floor(u)), static_cast<int>(std::floor(v)));
            }
            storeTexel(dst.bytes.get(), dd.format, static_cast<size_t>(y) * dd.width + x, c);
        }
}

// ---------------------------------------------------------------- memory

namespace {

// Freed texel blocks kept for reuse, so a texture made and released every frame costs no allocation.
class BlockPool {
public:
    // Only a block of exactly the asked size is reused, and it still holds its former texels.
    // Otherwise a new one is allocated; the result is null when memory runs out, which the caller
    // must check.
    std::unique_ptr<std::uint8_t[]> take(std::size_t size) {
        std::lock_guard lock(mutex_);
        for (size_t i = 0; i < blocks_.size(); ++i)
            if (blocks_[i].size == size) {
                auto p = std::move(blocks_[i].bytes);
                kept_ -= size;
                blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(i));
                return p;
            }
        return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[std::max<size_t>(size, 1)]);
    }
    // Blocks are appended at the back, so the front is the one released longest ago.
    void give(std::unique_ptr<std::uint8_t[]> bytes, std::size_t size) {
        std::lock_guard lock(mutex_);
        blocks_.push_back({std::move(bytes), size});
        kept_ += size;
        // A ninth block drives out the first. A single block above 256 MiB empties the whole list,
        // itself included, as it comes last.
        while (blocks_.size() > maxBlocks || kept_ > maxBytes) { // the oldest go
            kept_ -= blocks_.front().size;
            blocks_.erase(blocks_.begin());
        }
    }
    void clear() {
        std::lock_guard lock(mutex_);
        blocks_.clear();
        kept_ = 0;
    }

private:
    struct Block {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::size_t size;
    };
    static constexpr size_t maxBlocks = 8;
    static constexpr size_t maxBytes = size_t{256} << 20;
    std::mutex mutex_;
    std::vector<Block> blocks_;
    size_t kept_ = 0;
};

// Never deleted, so textures released while the program's static objects are being destroyed still
// find a pool.
BlockPool& blockPool() {
    static BlockPool* pool = new BlockPool();
    return *pool;
}

} // namespace

bool createTexture(RenderTexture::Storage& s, const RenderTextureDesc& desc, std::string& error) {
    // Widened before multiplying: 16384 x 16384 texels of 16 bytes are 4 GiB, more than an int can
    // hold.
    s.size = static_cast<size_t>(desc.width) * desc.height * bytesPerTexel(desc.format);
    s.bytes = blockPool().take(s.size);
    if (!s.bytes) {
        error = fmt::format("out of memory for {} bytes", s.size);
        return false;
    }
    return true;
}

// s.size must still be the size the block was taken with, since the pool matches and counts by it.
// s.bytes is null afterwards.
void releaseTexture(RenderTexture::Storage& s) {
    blockPool().give(std::move(s.bytes), s.size);
}

// The caller sets s.size beforehand. Buffers start zeroed and bypass the block pool; an empty one
// still gets a byte, so its pointer is not null.
bool createBuffer(ComputeBuffer::Storage& s, std::string& error) {
    s.bytes.reset(new (std::nothrow) std::uint8_t[std::max<size_t>(s.size, 1)]);
    if (!s.bytes) {
        error = "out of memory";
        return false;
    }
    std::memset(s.bytes.get(), 0, s.size);
    return true;
}

void releaseBuffer(ComputeBuffer::Storage& s) {
    s.bytes.reset();
}

// Frees idle blocks only; those held by live textures belong to their Storage.
void trimPools() {
    blockPool().clear();
}

// ---------------------------------------------------------------- thread pool

namespace {

// Runs task(user, begin, end) over [0, count) on the calling thread and as many of its workers as the
// run asks for, a chunk [begin, end) at a time taken from a shared counter. Only the workers asked for are
// woken: a small run costs no more wake-ups than it can use. The first exception stops the run and is thrown
// again by run().
class ThreadPool {
public:
    explicit ThreadPool(int threads) : threads_(threads) {
        // Counts from 1 because the thread calling run() takes part: 8 threads mean 7 workers.
        for (int i = 1; i < threads; ++i)
            workers_.emplace_back([this] { loop(); });
    }
    ~ThreadPool() {
        {
            // Set under the mutex, so a worker that has just tested the wait condition but is not
            // yet asleep cannot miss the notification.
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : workers_)
            t.join();
    }
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    int threads() const { return threads_; }

    // threads: how many threads take part, the calling one included (at most threads()).
    void run(std::int64_t count, int threads, void (*task)(void*, std::int64_t, std::int64_t), void* user) {
        if (count <= 0) return;
        // No more threads than items: with count = 3 at most 2 helpers join the caller.
        const int helpers = static_cast<int>(
            std::min<std::int64_t>({threads - 1, static_cast<std::int64_t>(workers_.size()), count - 1}));
        if (helpers <= 0) {
            task(user, 0, count);
            return;
        }
        {
            // work() reads these fields without the lock. That holds because they change only
            // while no worker is busy, and a worker passes through this mutex to join before it
            // reads them.
            std::lock_guard lock(mutex_);
            task_ = task;
            user_ = user;
            count_ = count;
            // About four chunks per thread, so a thread with cheap groups can take more: 4096
            // groups on 8 threads go out 4096 / 32 = 128 at a time.
            chunk_ = std::max<std::int64_t>(1, count / (static_cast<std::int64_t>(helpers + 1) * 4));
            next_.store(0, std::memory_order_relaxed);
            failed_.store(false, std::memory_order_relaxed);
            wanted_ = helpers;
            joined_ = 0;
            ++job_;
        }
        if (helpers == static_cast<int>(workers_.size()))
            wake_.notify_all();
        else
            for (int i = 0; i < helpers; ++i)
                wake_.notify_one();
        // When this returns normally, no chunk is left to take, but workers may still be running
        // theirs.
        work();
        std::unique_lock lock(mutex_);
        // Waits for workers that joined, not for those asked for: one that never woke holds no
        // chunk, so there is nothing to wait for.
        done_.wait(lock, [this] { return busy_ == 0; });
        wanted_ = 0; // the run is over: a worker woken late does not join it
        if (error_) {
            // Moved out before throwing so the next run starts without an old error; unwinding
            // releases the lock.
            std::exception_ptr e = std::move(error_);
            error_ = nullptr;
            std::rethrow_exception(e);
        }
    }

private:
    void loop() {
        std::uint64_t seen = 0;
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                // seen keeps a worker from joining the same job twice, and joined_ < wanted_ turns
                // away those beyond the number asked for.
                wake_.wait(lock, [&] { return stop_ || (job_ != seen && joined_ < wanted_); });
                if (stop_) return;
                seen = job_;
                ++joined_;
                ++busy_;
            }
            work();
            // Taking the mutex here also makes what the task wrote visible to the caller, which
            // reads busy_ under the same mutex.
            std::lock_guard lock(mutex_);
            if (--busy_ == 0) done_.notify_one();
        }
    }

    void work() {
        while (!failed_.load(std::memory_order_relaxed)) {
            // fetch_add hands out a range once only. The counter may run past count_, hence the
            // test on begin and the min on end.
            const std::int64_t begin = next_.fetch_add(chunk_, std::memory_order_relaxed);
            if (begin >= count_) return;
            const std::int64_t end = std::min(begin + chunk_, count_);
            try {
                task_(user_, begin, end);
            } catch (...) {
                // Only the first exception is kept. Other threads finish the chunk they are in and
                // then see failed_, so the remaining chunks are not run.
                std::lock_guard lock(mutex_);
                if (!error_) error_ = std::current_exception();
                failed_.store(true, std::memory_order_relaxed);
            }
        }
    }

    const int threads_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    bool stop_ = false;
    std::uint64_t job_ = 0;
    int wanted_ = 0; // workers the current run asks for
    int joined_ = 0; // workers that joined it
    int busy_ = 0;   // joined and not yet done
    void (*task_)(void*, std::int64_t, std::int64_t) = nullptr;
    void* user_ = nullptr;
    std::int64_t count_ = 0;
    std::int64_t chunk_ = 1;
    std::atomic<std::int64_t> next_{0};
    std::atomic<bool> failed_{false};
    std::exception_ptr error_;
};

// Guards poolSlot and is held for a whole launch, because the pool has fields for one job at a
// time.
std::mutex poolMutex;
std::unique_ptr<ThreadPool>* poolSlot = new std::unique_ptr<ThreadPool>(); // lives to the end

// The caller holds poolMutex. When the configured thread count changes, reset() joins the old
// workers before the new ones start.
ThreadPool& pool() {
    const int wanted = threads();
    if (!*poolSlot || (*poolSlot)->threads() != wanted) {
        poolSlot->reset();
        *poolSlot = std::make_unique<ThreadPool>(wanted);
    }
    return **poolSlot;
}

// A launch takes a thread for every this many groups: waking a thread costs more than fewer groups.
constexpr std::int64_t GroupsPerThread = 256;

// Can live on dispatch()'s stack: run() returns once no worker is busy, and late ones no longer
// join.
struct GroupJob {
    const KernelSource* source;
    const CpuContext* context;
    int groupsX;
};

// begin and end index the gx * gy groups of one layer. A kernel's range version is preferred to
// calling the single-group version for each group.
void runGroups(void* user, std::int64_t begin, std::int64_t end) {
    const auto& job = *static_cast<const GroupJob*>(user);
    const GroupRange range{begin, end, job.groupsX};
    if (job.source->cpuGroups) {
        job.source->cpuGroups(*job.context, range);
        return;
    }
    range.forEach([&](int x, int y) { job.source->cpuGroup(*job.context, x, y); });
}

} // namespace

int threads() {
    const int asked = device().cpuThreads;
    if (asked > 0) return asked;
    // Asked once: each asking reads a file of the system's.
    static const int hardware = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    return hardware;
}

// Refreshes the bindings, then runs the groups on this thread or on the pool. Kernels receive x
// and y but no z, so the gz layers repeat the same groups, one layer finishing before the next
// begins.
void dispatch(ComputeShader::Program& p, const KernelSource& source, int gx, int gy, int gz) {
    if (!source.cpuGroups && !source.cpuGroup)
        throw std::runtime_error(p.label + " has no C++ version for the CPU backend");
    // Looked up anew for each launch, so kernels do not read through a pointer kept from an
    // earlier one.
    for (Binding& b : p.bindings) {
        if (b.kind == Binding::Kind::Texture) {
            RenderTexture::Storage& s = liveTexture(*b.texture);
            const RenderTextureDesc& d = b.texture->descriptor();
            b.view = TextureView{s.bytes.get(), d.width, d.height, d.format};
        } else if (b.kind == Binding::Kind::Buffer) {
            ComputeBuffer::Storage& s = liveBuffer(*b.buffer);
            b.bytes = s.bytes.get();
            b.size = s.size;
        }
    }
    struct RaiseVersions { // also when a group throws: some may have written
        std::vector<Binding>& bindings;
        ~RaiseVersions() {
            for (Binding& b : bindings)
                if (b.kind == Binding::Kind::Texture && !b.readOnly &&
                    b.texture->descriptor().enableRandomWrite)
                    ++b.texture->contentVersion;
        }
    } raise{p.bindings};
    GroupJob job{&source, &p.context, gx};
    const std::int64_t groups = static_cast<std::int64_t>(gx) * gy;
    // 64 x 64 x 1 groups give 4096 / 256 = 16 threads, capped by threads(). Fewer than 512 groups
    // give at most 1 and stay on the calling thread, without the pool or its mutex.
    const std::int64_t wanted = std::min<std::int64_t>(groups * gz / GroupsPerThread, threads());
    if (wanted <= 1) {
        for (int z = 0; z < gz; ++z)
            runGroups(&job, 0, groups);
        return;
    }
    std::lock_guard lock(poolMutex);
    for (int z = 0; z < gz; ++z)
        pool().run(groups, static_cast<int>(wanted), runGroups, &job);
}

} // namespace cpu

// ---------------------------------------------------------------- what a CPU kernel sees

void TextureView::store(int x, int y, Vec4 value) const {
    // Writes outside the texture are dropped, as image stores are in OpenGL.
    if (!data || x < 0 || y < 0 || x >= width || y >= height) return;
    cpu::storeTexel(data, format, static_cast<size_t>(y) * width + x, value);
}

// A kernel reads a dozen names for every group, mostly in the order they were bound: each thread
// looks from just after the binding it found last, and compares keys before names.
const Binding& CpuContext::find(std::string_view name, Binding::Kind kind) const {
    // Shared by all contexts used on this thread, so it is only a hint: the range check and the
    // wrap-around search below give the right binding whatever it holds.
    thread_local std::size_t next = 0;
    const NameKey key = NameKey::of(name);
    const std::vector<Binding>& all = *bindings;
    const std::size_t count = all.size();
    std::size_t i = next < count ? next : 0;
    for (std::size_t n = 0; n < count; ++n, i = i + 1 == count ? 0 : i + 1) {
        const Binding& b = all[i];
        // Equal keys settle names of up to 16 characters; longer ones need the full comparison
        // too.
        if (!(b.key == key) || (key.size > 16 && b.name != name)) continue;
        if (b.kind != kind)
            throw std::runtime_error(*label + ": '" + std::string(name) + "' is bound as a " +
                                     kindName(b.kind) + ", read as a " + kindName(kind));
        // May equal count after the last binding; the next search then starts at 0.
        next = i + 1;
        return b;
    }
    throw std::runtime_error(*label + ": nothing bound to '" + std::string(name) + "'");
}

float CpuContext::getFloat(std::string_view name) const {
    return find(name, Binding::Kind::Float).value;
}
Vec4 CpuContext::load(std::string_view texture, int x, int y) const {
    return find(texture, Binding::Kind::Texture).view.load(x, y);
}
Vec2 CpuContext::textureSize(std::string_view texture) const {
    const TextureView& v = find(texture, Binding::Kind::Texture).view;
    return {static_cast<float>(v.width), static_cast<float>(v.height)};
}
// A bare pointer without bounds checks; bufferSize() gives the limit the kernel has to keep to.
std::uint8_t* CpuContext::buffer(std::string_view name) const {
    return find(name, Binding::Kind::Buffer).bytes;
}
void CpuContext::store(std::string_view texture, int x, int y, Vec4 value) const {
    find(texture, Binding::Kind::Texture).view.store(x, y, value);
}
TextureView CpuContext::texture(std::string_view name) const {
    return find(name, Binding::Kind::Texture).view;
}
std::size_t CpuContext::bufferSize(std::string_view name) const {
    return find(name, Binding::Kind::Buffer).size;
}

} // namespace lv::gpu
