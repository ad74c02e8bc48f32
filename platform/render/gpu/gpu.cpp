// The GPU module's front: resources, bindings, copies and backend selection; the backends do the work.
#include <algorithm>
#include <cstring>
#include <fmt/format.h>
#include <ostream>
#include <stdexcept>
#include <thread>

#include "platform/core/log.h"
#include "platform/render/gpu/internal.h"

namespace lv::gpu {

// The one record of the current backend, generation counter, active target and thread setting that
// the whole module shares. No lock is taken here.
Device& device() {
    static Device* d = new Device(); // never destroyed: outlives every static resource
    return *d;
}

const char* backendName(Backend backend) {
    return backend == Backend::OpenGL ? "OpenGL" : "CPU";
}

std::ostream& operator<<(std::ostream& out, Backend backend) {
    return out << backendName(backend);
}

// RGBAFloat is four channels of 4 bytes, so 16. Every other format counts as 4 bytes, so a new
// format of another size needs its own case here, or byteSize and the row arithmetic in copyRect
// go wrong.
int bytesPerTexel(ColorFormat format) {
    return format == ColorFormat::RGBAFloat ? 16 : 4;
}

// Storage is usable only on the backend that made it. OpenGL storage must also come from the
// current run: a texture made in generation 3 is dead once endBackend raises the counter to 4,
// even if OpenGL starts again. CPU memory does not depend on a context, so its generation is
// ignored.
bool isLive(bool created, Backend backend, std::uint64_t generation) {
    const Device& d = device();
    return created && backend == d.backend && (backend == Backend::Cpu || generation == d.generation);
}

const char* kindName(Binding::Kind kind) {
    switch (kind) {
    case Binding::Kind::Float:
        return "float";
    case Binding::Kind::Texture:
        return "texture";
    case Binding::Kind::Buffer:
        return "buffer";
    }
    // Reached only by a value outside the enumerators. With no default case in the switch,
    // compilers can warn when a new kind is not handled.
    return "?";
}

namespace {

// Brings a request into range instead of rejecting it: a width of 0 becomes 1, a larger one than
// maxTextureSize becomes maxTextureSize, and negative depth bits become 0. No texture therefore
// has an empty side.
RenderTextureDesc clamped(RenderTextureDesc desc) {
    desc.width = std::clamp(desc.width, 1, maxTextureSize);
    desc.height = std::clamp(desc.height, 1, maxTextureSize);
    desc.depthBits = std::max(desc.depthBits, 0);
    return desc;
}

// Forgets storage of an ended backend: its memory is freed, GL names are dropped unused.
template <class S> void forgetStale(S& s) {
    // The reset also wipes the stored size, which is why liveBuffer works it out again. Storage
    // that was never created is left as it is.
    if (s.created && !isLive(s.created, s.backend, s.generation)) s = S{};
}

bool sameSize(const Texture& a, const Texture& b) {
    return a.width() == b.width() && a.height() == b.height();
}

std::string sizeText(const Texture& t) {
    return fmt::format("'{}' ({} x {})", t.name(), t.width(), t.height());
}

// Leaves the module on the CPU backend with no active target. The order matters: the target is
// unbound and let go while the context still exists, because dropping the last reference destroys
// the texture, and its release() needs live GL calls.
void endBackend() {
    Device& d = device();
    if (d.backend == Backend::OpenGL && d.activeTarget) gl::bindTarget(nullptr, 0, 0, true);
    d.activeTarget.reset();
    if (d.backend == Backend::OpenGL) {
        gl::stop();
        // Makes all OpenGL storage stale at once. Each resource notices at its next use through
        // isLive, so no list of resources is needed.
        ++d.generation;
    }
    cpu::trimPools();
    d.backend = Backend::Cpu;
}

} // namespace

// ---------------------------------------------------------------- rectangles

PixelRect PixelRect::united(const PixelRect& o) const {
    // An empty operand is skipped so that its coordinates cannot stretch the result. Otherwise the
    // result is the bounding box: {0,0,2,2} and {5,5,8,8} give {0,0,8,8}, which also covers pixels
    // in neither.
    if (empty()) return o;
    if (o.empty()) return *this;
    return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
}

PixelRect PixelRect::cut(const PixelRect& o) const {
    const PixelRect r{std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    // Rectangles that do not meet give crossed edges, for example {0,0,4,4} with {6,0,8,4} gives
    // {6,0,4,4}. They are turned into the default rectangle so that no negative width gets out.
    return r.empty() ? PixelRect{} : r;
}

PixelRect PixelRect::aligned(int step, int w, int h) const {
    if (empty()) return {};
    // Rounds down to a multiple of step, which must be positive. Integer division truncates
    // towards zero, so negative values need their own branch: with step 8, 13 gives 8, and -5
    // gives -((5 + 7) / 8) * 8 = -8.
    const auto down = [step](int v) { return v >= 0 ? v / step * step : -((-v + step - 1) / step) * step; };
    // Rounding up is rounding down mirrored: with step 8, 13 becomes -down(-13) = 16, and 16 stays
    // 16.
    const auto up = [&](int v) { return -down(-v); };
    // The clip comes last, so an edge at the border need not be a multiple of step: with step 8
    // and w = 20, x1 = 17 is rounded to 24 and then cut to 20.
    return PixelRect{down(x0), down(y0), up(x1), up(y1)}.cut({0, 0, w, h});
}

// ---------------------------------------------------------------- render textures

RenderTexture::RenderTexture(std::string name, const RenderTextureDesc& desc)
    : Texture(std::move(name), clamped(desc).width, clamped(desc).height, NoPixels{}), desc_(clamped(desc)),
      storage_(std::make_unique<Storage>()) {
    // No backend storage is made yet. storage_ is an empty record until create() runs, directly or
    // through liveTexture, so a texture can be built before a backend is selected. The descriptor
    // is clamped again for the base class because bases are initialised before desc_.
    linearFiltering = desc_.linearFiltering;
}

RenderTexture::~RenderTexture() {
    release();
}

// Can be called repeatedly: live storage is kept with its contents. After a backend change the
// stale storage is dropped and new storage is made on the current backend, without carrying the
// old texels over. A failure is logged and leaves the texture uncreated, so a later call tries
// again.
bool RenderTexture::create() {
    Storage& s = *storage_;
    if (isCreated()) return true;
    forgetStale(s);
    const Device& d = device();
    std::string error;
    const bool ok = d.backend == Backend::OpenGL ? gl::createTexture(s, desc_, error)
                                                 : cpu::createTexture(s, desc_, error);
    if (!ok) {
        Log::error("RenderTexture " + sizeText(*this) + ": " + error);
        return false;
    }
    s.created = true;
    // The backend and generation recorded here are what isLive compares later.
    s.backend = d.backend;
    s.generation = d.generation;
    // Clearing is put off. The texture counts as zeros from now on, but the bytes are written only
    // when somebody needs them, and a full overwrite saves the clear altogether.
    s.zeroPending = true;
    ++contentVersion; // new storage: whatever was there is gone
    return true;
}

// Returns a rectangle covering everything that changed after version since, by following the
// recorded changes backwards. At version 8 with since = 5, entries 8 (from 7) and 7 (from 5) give
// the union of their two rectangles. When the chain cannot be followed, the answer is the full
// bounds, which may be too much but never too little.
PixelRect RenderTexture::changedSince(std::uint64_t since) const {
    if (since == contentVersion) return {};
    // A version from the future cannot belong to this texture's history, so everything is
    // reported.
    if (since > contentVersion) return bounds();
    PixelRect changed;
    for (std::uint64_t v = contentVersion; v > since;) {
        const Change& c = history_[v % HistorySize];
        // Versions that lie HistorySize apart share a slot, so the stored version has to be
        // compared before the entry can be used.
        if (c.version != v) return bounds(); // a change nobody recorded, or one too old
        changed = changed.united(c.rect);
        // markChanged refuses entries that do not go forward, so from is below v and the walk
        // ends.
        v = c.from;
    }
    return changed.cut(bounds());
}

// Call this after contentVersion has been raised, passing the version from before the change. One
// entry may span several versions: going from 7 to 9 is stored in the slot of 9 and leads straight
// back to 7. A writer that skips this call makes changedSince report the full bounds.
void RenderTexture::markChanged(std::uint64_t before, PixelRect rect) {
    if (before >= contentVersion) return;
    history_[contentVersion % HistorySize] = {contentVersion, before, rect};
}

bool RenderTexture::isCreated() const {
    return isLive(storage_->created, storage_->backend, storage_->generation);
}

void RenderTexture::release() {
    Storage& s = *storage_;
    // Stale storage is forgotten first, so the backend is only asked to free storage that it still
    // owns.
    forgetStale(s);
    if (!s.created) return;
    if (s.backend == Backend::OpenGL) {
        // The target has to be unbound before the texture behind it is deleted.
        if (device().activeTarget.get() == this) gl::bindTarget(nullptr, 0, 0, true);
        gl::releaseTexture(s, desc_);
    } else {
        cpu::releaseTexture(s);
    }
    s = Storage{};
    ++contentVersion; // it reads as zeros from now on
}

std::size_t RenderTexture::byteSize() const {
    // The cast comes first so that the product is formed in size_t. At 16 bytes per texel, 16384 x
    // 16384 would take 4 GiB, more than a 32-bit int holds.
    return static_cast<std::size_t>(desc_.width) * desc_.height * bytesPerTexel(desc_.format);
}

std::vector<std::uint8_t> RenderTexture::readPixels() const {
    // Pending zeros are answered from a fresh vector. The storage must not be read then, since its
    // bytes have not been cleared yet.
    if (!isCreated() || storage_->zeroPending) return std::vector<std::uint8_t>(byteSize(), 0);
    if (storage_->backend == Backend::OpenGL) return gl::readTexture(*storage_, desc_);
    return std::vector<std::uint8_t>(storage_->bytes.get(), storage_->bytes.get() + storage_->size);
}

// Gives a direct view without a copy, or null when there is none, which callers must expect: the
// texture is uncreated, not yet cleared, on OpenGL or not RGBA8. The pointer is good only while
// this storage lives.
const std::uint8_t* RenderTexture::cpuTexels() const {
    if (!isCreated() || storage_->zeroPending || storage_->backend != Backend::Cpu ||
        desc_.format != ColorFormat::RGBA8)
        return nullptr;
    return storage_->bytes.get();
}

std::uint8_t* RenderTexture::cpuTexelsToWrite() {
    if (device().backend != Backend::Cpu || desc_.format != ColorFormat::RGBA8) return nullptr;
    // Passing false has pending zeros written first, because the caller may fill only some of the
    // texels.
    Storage& s = liveTexture(*this, false);
    if (s.backend != Backend::Cpu) return nullptr;
    // Counted before the caller has written anything, so the writes belong right after this call.
    // No rectangle is recorded here.
    ++contentVersion;
    return s.bytes.get();
}

void RenderTexture::writePixels(const std::vector<std::uint8_t>& bytes) {
    // The size must match exactly, since the copy below fills the whole storage and the pending
    // clear is skipped on that ground. Checking first leaves the texture untouched on failure.
    if (bytes.size() != byteSize())
        throw std::runtime_error(fmt::format("RenderTexture {}: writePixels got {} bytes, needs {}",
                                             sizeText(*this), bytes.size(), byteSize()));
    Storage& s = liveTexture(*this, true);
    if (s.backend == Backend::OpenGL)
        gl::writeTexture(s, desc_, bytes.data());
    else
        std::memcpy(s.bytes.get(), bytes.data(), s.size);
    ++contentVersion;
}

std::uint32_t RenderTexture::nativeHandle() const {
    // Zero stands for no texture; asking for the handle does not create one.
    if (!isCreated()) return 0;
    Storage& s = *storage_;
    if (s.zeroPending && s.backend == Backend::OpenGL) { // the renderer may sample it directly
        gl::clearTexture(s, desc_);
        s.zeroPending = false;
    }
    return s.texture;
}

// The way to storage that can be used now: creates it on the current backend if needed and settles
// the pending clear. With overwritesAll the caller promises to write every texel, or to set
// zeroPending again as copyTexture does. Breaking that promise exposes whatever the memory held.
// Callers raise contentVersion themselves.
RenderTexture::Storage& liveTexture(RenderTexture& texture, bool overwritesAll) {
    if (!texture.create())
        throw std::runtime_error("RenderTexture " + sizeText(texture) + " cannot be created");
    RenderTexture::Storage& s = *texture.storage();
    if (overwritesAll) {
        s.zeroPending = false;
    } else if (s.zeroPending) {
        if (s.backend == Backend::OpenGL)
            gl::clearTexture(s, texture.descriptor());
        else
            std::memset(s.bytes.get(), 0, s.size);
        s.zeroPending = false;
    }
    return s;
}

// ---------------------------------------------------------------- buffers

ComputeBuffer::ComputeBuffer(std::size_t count, std::size_t stride)
    : count_(count), stride_(stride), storage_(std::make_unique<Storage>()) {
    if (stride == 0 || stride % 4 != 0)
        throw std::invalid_argument(
            fmt::format("ComputeBuffer: stride {} is not a positive multiple of 4", stride));
    // Tested by division because the product itself could wrap around. The stride check above must
    // come first, or this would divide by zero.
    if (count > SIZE_MAX / stride) throw std::invalid_argument("ComputeBuffer: count * stride overflows");
    storage_->size = count * stride;
    // Unlike a texture, a buffer gets its storage at once, so a failed allocation throws from the
    // constructor.
    liveBuffer(*this);
}

ComputeBuffer::~ComputeBuffer() {
    release();
}

// Returns the buffer's storage on the current backend, making it anew after a backend change or a
// release(). The old contents are not carried over.
ComputeBuffer::Storage& liveBuffer(ComputeBuffer& buffer) {
    ComputeBuffer::Storage& s = *buffer.storage();
    if (isLive(s.created, s.backend, s.generation)) return s;
    const std::size_t size = buffer.count() * buffer.stride();
    forgetStale(s);
    s.size = size;
    const Device& d = device();
    std::string error;
    const bool ok = d.backend == Backend::OpenGL ? gl::createBuffer(s, error) : cpu::createBuffer(s, error);
    if (!ok) throw std::runtime_error(fmt::format("ComputeBuffer of {} bytes: {}", size, error));
    s.created = true;
    s.backend = d.backend;
    s.generation = d.generation;
    return s;
}

void ComputeBuffer::getData(void* out, std::size_t bytes) const {
    if (!out) return;
    // Reading may have to create storage after a backend change, hence the cast in a const method.
    ComputeBuffer::Storage& s = liveBuffer(const_cast<ComputeBuffer&>(*this));
    const std::size_t n = std::min(bytes, s.size);
    if (s.backend == Backend::OpenGL)
        gl::readBuffer(s, out, 0, n);
    else if (n > 0)
        std::memcpy(out, s.bytes.get(), n);
}

// Reads rows that start pitch bytes apart and lays them out in out with the same pitch, starting
// at 0 rather than at offset. pitch must be above 0, as it is a divisor below.
void ComputeBuffer::getRows(void* out, std::size_t offset, std::size_t rowBytes, std::size_t pitch,
                            std::size_t rows) const {
    if (!out || rows == 0 || rowBytes == 0) return;
    ComputeBuffer::Storage& s = liveBuffer(const_cast<ComputeBuffer&>(*this));
    if (offset >= s.size) return;
    // With size 100, offset 10 and pitch 40 this gives 89 / 40 + 1 = 3 rows, at 10, 50 and 90. The
    // -1 keeps out a row that would start exactly at the end.
    rows = std::min(rows, (s.size - offset - 1) / pitch + 1); // rows that start inside
    // A row longer than the pitch would run into the next one.
    rowBytes = std::min(rowBytes, pitch);
    auto* to = static_cast<std::uint8_t*>(out);
    if (s.backend == Backend::OpenGL) {
        gl::readRows(s, to, offset, rowBytes, pitch, rows);
        return;
    }
    for (std::size_t r = 0; r < rows; ++r) {
        const std::size_t at = offset + r * pitch;
        // Only the last row can be cut short: in the example above, the row at 90 has 10 bytes
        // left.
        std::memcpy(to + r * pitch, s.bytes.get() + at, std::min(rowBytes, s.size - at));
    }
}

void ComputeBuffer::setData(const void* data, std::size_t bytes) {
    if (!data) return;
    Storage& s = liveBuffer(*this);
    // Surplus input is dropped, and a shorter input fills only the start of the buffer.
    const std::size_t n = std::min(bytes, s.size);
    if (s.backend == Backend::OpenGL)
        gl::writeBuffer(s, data, n);
    else if (n > 0)
        std::memcpy(s.bytes.get(), data, n);
}

void ComputeBuffer::release() {
    Storage& s = *storage_;
    forgetStale(s);
    if (!s.created) return;
    if (s.backend == Backend::OpenGL)
        gl::releaseBuffer(s);
    else
        cpu::releaseBuffer(s);
    // The buffer object stays usable, since the next access makes new storage through liveBuffer.
    s = Storage{};
}

// ---------------------------------------------------------------- kernels

void KernelContext::store(std::string_view, int, int, Vec4) const {
    // Throwing makes a kernel that needs texel stores fail at its first store instead of losing
    // its output unnoticed.
    throw std::runtime_error("this kernel context cannot store texels");
}
TextureView KernelContext::texture(std::string_view) const {
    throw std::runtime_error("this kernel context has no texture views");
}
std::size_t KernelContext::bufferSize(std::string_view) const {
    throw std::runtime_error("this kernel context has no buffer sizes");
}

ComputeShader::ComputeShader(std::string name, std::vector<KernelSource> kernels)
    : name_(std::move(name)), sources_(std::move(kernels)) {
    // One program per source, in the same order, so a kernel index fits both lists. Each context
    // points at the bindings and label of its own program. The programs are held by pointer so
    // that these addresses stay put while the list grows.
    for (const KernelSource& k : sources_) {
        auto p = std::make_unique<Program>();
        p->label = "kernel '" + k.name + "' of '" + name_ + "'";
        p->context.bindings = &p->bindings;
        p->context.label = &p->label;
        programs_.push_back(std::move(p));
    }
}

ComputeShader::~ComputeShader() {
    // Runs whatever the backend is, so it also gets programs that were never dispatched.
    for (auto& p : programs_)
        gl::releaseProgram(*p);
}

// The first kernel wins if a name occurs twice. The -1 for an unknown name is caught by programAt
// when it is passed on.
int ComputeShader::findKernel(std::string_view kernel) const {
    for (size_t i = 0; i < sources_.size(); ++i)
        if (sources_[i].name == kernel) return static_cast<int>(i);
    return -1;
}

int ComputeShader::kernelCount() const {
    return static_cast<int>(sources_.size());
}

namespace {

ComputeShader::Program& programAt(const std::string& shader,
                                  std::vector<std::unique_ptr<ComputeShader::Program>>& v, int kernel) {
    if (kernel < 0 || kernel >= static_cast<int>(v.size()))
        throw std::runtime_error(
            fmt::format("compute shader '{}' has no kernel {} (it has {})", shader, kernel, v.size()));
    return *v[static_cast<size_t>(kernel)];
}

// Finds the binding of that name or adds one; the caller then fills in the value. The key is
// compared first and the name settles it, so names that share a key stay apart.
Binding& bindingFor(ComputeShader::Program& p, std::string_view name, Binding::Kind kind) {
    const NameKey key = NameKey::of(name);
    auto it = std::find_if(p.bindings.begin(), p.bindings.end(),
                           [&](const Binding& b) { return b.key == key && b.name == name; });
    if (it == p.bindings.end()) it = p.bindings.emplace(p.bindings.end());
    // Rebinding a name as another kind starts from a blank binding. Otherwise a name that turned
    // from a texture into a buffer would go on holding the texture.
    if (it->kind != kind || it->name != name) {
        *it = Binding{};
        it->name = name;
        it->key = key;
        it->kind = kind;
    }
    return *it;
}

} // namespace

void ComputeShader::setFloat(int kernel, std::string_view name, float value) {
    bindingFor(programAt(name_, programs_, kernel), name, Binding::Kind::Float).value = value;
}

void ComputeShader::setTexture(int kernel, std::string_view name, std::shared_ptr<RenderTexture> texture,
                               Access access) {
    Program& p = programAt(name_, programs_, kernel);
    // A null texture removes the binding, so no texture binding with a null pointer is stored.
    if (!texture) {
        std::erase_if(p.bindings, [&](const Binding& b) { return b.name == name; });
        return;
    }
    Binding& b = bindingFor(p, name, Binding::Kind::Texture);
    // The binding shares ownership, so the texture lives at least as long as it is bound.
    b.texture = std::move(texture);
    b.readOnly = access == Access::ReadOnly;
}

void ComputeShader::setBuffer(int kernel, std::string_view name, ComputeBuffer& buffer) {
    // Only the address is kept. The caller must keep the buffer alive and in place for as long as
    // dispatches use this binding.
    bindingFor(programAt(name_, programs_, kernel), name, Binding::Kind::Buffer).buffer = &buffer;
}

void ComputeShader::dispatch(int kernel, int groupsX, int groupsY, int groupsZ) {
    Program& p = programAt(name_, programs_, kernel);
    // The limit applies to both backends, so it does not depend on the backend whether group
    // counts are accepted.
    constexpr int maxGroups = 65535;
    for (int g : {groupsX, groupsY, groupsZ})
        if (g < 0 || g > maxGroups)
            throw std::runtime_error(fmt::format("{}: group counts must be 0..{}, got {} x {} x {}", p.label,
                                                 maxGroups, groupsX, groupsY, groupsZ));
    // Zero groups is valid and does nothing. It comes after the range check, so 0 x 70000 x 1
    // still throws.
    if (groupsX == 0 || groupsY == 0 || groupsZ == 0) return;
    const KernelSource& source = sources_[static_cast<size_t>(kernel)];
    if (device().backend == Backend::OpenGL)
        gl::dispatch(p, source, groupsX, groupsY, groupsZ);
    else
        cpu::dispatch(p, source, groupsX, groupsY, groupsZ);
}

// ---------------------------------------------------------------- copies and targets

namespace Graphics {

void copyTexture(const Texture& src, RenderTexture& dst) {
    if (&src == &dst) return;
    if (!sameSize(src, dst))
        throw std::runtime_error("copyTexture: " + sizeText(src) + " and " + sizeText(dst) +
                                 " differ in size");
    const RenderTextureDesc& dd = dst.descriptor();
    if (const auto* rs = dynamic_cast<const RenderTexture*>(&src)) {
        if (!rs->isCreated() || rs->storage()->zeroPending) {
            // liveTexture drops the mark and it is set again at once: the zeros are passed on as a
            // mark, without touching a texel. A source left over from an ended backend lands here
            // too.
            liveTexture(dst, true).zeroPending = true; // src reads as zeros
        } else {
            // The source is live and so is dst now, so both are on the current backend and testing
            // one is enough. For the CPU, size divided by bytes per texel is the number of texels
            // to convert.
            RenderTexture::Storage& d = liveTexture(dst, true);
            if (d.backend == Backend::OpenGL)
                gl::copy(*rs->storage(), rs->descriptor(), d, dd);
            else
                cpu::convert(rs->storage()->bytes.get(), rs->descriptor().format, d.bytes.get(), dd.format,
                             d.size / static_cast<size_t>(bytesPerTexel(dd.format)));
        }
    } else {
        const std::vector<std::uint8_t>& px = src.pixels();
        // Plain textures hold 4 bytes per texel. The check comes before liveTexture, so a failure
        // leaves dst as it was.
        if (px.size() != static_cast<size_t>(src.width()) * src.height() * 4)
            throw std::runtime_error(
                fmt::format("copyTexture: {} holds {} bytes of pixels, not width * height * 4", sizeText(src),
                            px.size()));
        RenderTexture::Storage& d = liveTexture(dst, true);
        if (d.backend == Backend::OpenGL)
            gl::uploadRgba8(d, dd, px.data());
        else
            cpu::convert(px.data(), ColorFormat::RGBA8, d.bytes.get(), dd.format,
                         d.size / static_cast<size_t>(bytesPerTexel(dd.format)));
    }
    // No rectangle is recorded, so changedSince reports the full bounds for this step.
    ++dst.contentVersion;
}

// Copies between textures that may differ in size and format. Equal sizes go to copyTexture, which
// needs no scaling.
void blit(const RenderTexture& src, RenderTexture& dst) {
    if (&src == &dst) return;
    if (sameSize(src, dst)) {
        copyTexture(src, dst);
        return;
    }
    if (!src.isCreated() || src.storage()->zeroPending) {
        liveTexture(dst, true).zeroPending = true;
    } else {
        RenderTexture::Storage& d = liveTexture(dst, true);
        if (d.backend == Backend::OpenGL)
            gl::copy(*src.storage(), src.descriptor(), d, dst.descriptor());
        else
            cpu::blit(*src.storage(), src.descriptor(), d, dst.descriptor());
    }
    ++dst.contentVersion;
}

void copyRect(const RenderTexture& src, RenderTexture& dst, PixelRect rect) {
    if (&src == &dst) return;
    // The bytes are copied unconverted from and to the same offset, which only works if both
    // textures have the same layout.
    if (!sameSize(src, dst) || src.descriptor().format != dst.descriptor().format)
        throw std::runtime_error("copyRect: " + sizeText(src) + " and " + sizeText(dst) +
                                 " differ in size or format");
    // Clipping keeps the row copies inside the storage. If nothing is left, the version stays as
    // it is.
    rect = rect.cut(dst.bounds());
    if (rect.empty()) return;
    const std::uint64_t before = dst.contentVersion;
    // The source may need storage created first, which changes the object even though its const
    // caller sees no difference.
    RenderTexture& source = const_cast<RenderTexture&>(src);
    const RenderTexture::Storage& from = liveTexture(source);
    RenderTexture::Storage& to = liveTexture(dst);
    if (to.backend == Backend::OpenGL) {
        gl::copyRect(from, to, rect);
    } else {
        const std::size_t texel = static_cast<std::size_t>(bytesPerTexel(dst.descriptor().format));
        const std::size_t row = static_cast<std::size_t>(dst.width()) * texel;
        // Only the rectangle's part of each row is copied. In an RGBA8 texture 100 wide a row is
        // 400 bytes, so y = 2 and x0 = 3 start at 2 * 400 + 3 * 4 = 812.
        for (int y = rect.y0; y < rect.y1; ++y) {
            const std::size_t at =
                static_cast<std::size_t>(y) * row + static_cast<std::size_t>(rect.x0) * texel;
            std::memcpy(to.bytes.get() + at, from.bytes.get() + at,
                        static_cast<std::size_t>(rect.width()) * texel);
        }
    }
    ++dst.contentVersion;
    dst.markChanged(before, rect);
}

} // namespace Graphics

namespace RenderTargets {

std::shared_ptr<RenderTexture> active() {
    return device().activeTarget;
}

void setActive(std::shared_ptr<RenderTexture> target) {
    Device& d = device();
    RenderTexture::Storage* s = nullptr;
    if (target) {
        // Done before anything is rebound, so if the storage cannot be created, the exception
        // leaves the previous target active.
        s = &liveTexture(*target);
        // Drawing into the target is not reported here, so it counts as changed from the moment it
        // is set.
        ++target->contentVersion;
    }
    if (d.backend == Backend::OpenGL)
        gl::bindTarget(s, target ? target->width() : 0, target ? target->height() : 0,
                       d.activeTarget != nullptr);
    // Moved last because the call above still reads target and the old activeTarget. Holding it
    // here keeps the texture alive while it is the target.
    d.activeTarget = std::move(target);
}

} // namespace RenderTargets

// ---------------------------------------------------------------- backend selection

bool softwareRenderer(std::string_view description) {
    // A case-sensitive search anywhere in the text, so a name followed by version details is still
    // found.
    for (std::string_view name : {"llvmpipe", "softpipe", "swrast", "SWR"})
        if (description.find(name) != std::string_view::npos) return true;
    return false;
}

Selection select(Preference preference, bool useCurrentContext) {
    // Ended first, so the CPU backend is already in place if OpenGL does not start. Existing
    // resources get new storage at their next use if theirs is no longer live.
    endBackend();
    Device& d = device();
    Selection result{Backend::Cpu, ""};
    std::string why;
    std::string opengl;
    // With Preference::Cpu the test stops short and no context is started.
    if (preference != Preference::Cpu && gl::start(useCurrentContext, opengl, why)) {
        // Only Auto turns a software renderer down; asking for OpenGL by name accepts it.
        if (preference == Preference::Auto && softwareRenderer(opengl)) {
            // The rasterizer runs on the CPU too: the kernels cost less there without it.
            gl::stop();
            result.description = fmt::format("CPU reference backend ({} threads); {} is a software renderer",
                                             cpu::threads(), opengl);
        } else {
            d.backend = Backend::OpenGL;
            result.backend = Backend::OpenGL;
            result.description = opengl;
        }
    } else {
        result.description = fmt::format("CPU reference backend ({} threads)", cpu::threads());
        if (preference != Preference::Cpu) result.description += "; OpenGL unavailable: " + why;
    }
    Log::info("GPU: " + result.description);
    return result;
}

Backend current() {
    return device().backend;
}

// While OpenGL is running the answer is immediate and why is left untouched. Otherwise the first
// probe's result and reason are kept for the rest of the process, even if conditions change later.
bool openGLAvailable(std::string* why) {
    if (device().backend == Backend::OpenGL) return true;
    static int known = -1; // the probe makes a context: once is enough
    static std::string reason;
    if (known < 0) known = gl::probe(reason) ? 1 : 0;
    if (why) *why = reason;
    return known == 1;
}

// Harmless to repeat, and select() can start a backend again afterwards.
void shutdown() {
    endBackend();
}

void setCpuThreads(int threads) {
    device().cpuThreads = std::max(threads, 0);
}

int cpuThreads() {
    // Asks the CPU backend rather than returning the stored setting, so the result may differ from
    // what setCpuThreads was given.
    return cpu::threads();
}

} // namespace lv::gpu
