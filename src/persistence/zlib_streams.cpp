#include "persistence/zlib_streams.h"

#include <climits>

namespace qelmar::persistence {

// The streams are set up at their first use: a game that never saves or loads does not pay for
// them (a deflate stream holds some 270 KB).
Deflater::~Deflater() {
    if (state_ == State::Ready) deflateEnd(&stream_);
}

bool Deflater::compress(std::span<const uint8_t> in, std::vector<uint8_t>& out) {
    if (state_ == State::Unset) state_ = deflateInit(&stream_, 1) == Z_OK ? State::Ready : State::Failed;
    if (state_ != State::Ready || in.size() > UINT_MAX) return false;
    size_t at = out.size();
    uLong bound = deflateBound(&stream_, uLong(in.size()));
    out.resize(at + bound);
    stream_.next_in = const_cast<Bytef*>(in.data());
    stream_.avail_in = uInt(in.size());
    stream_.next_out = out.data() + at;
    stream_.avail_out = uInt(bound);
    int rc = deflate(&stream_, Z_FINISH);
    out.resize(at + (bound - stream_.avail_out));
    deflateReset(&stream_);
    if (rc == Z_STREAM_END) return true;
    out.resize(at);
    return false;
}

Inflater::~Inflater() {
    if (state_ == State::Ready) inflateEnd(&stream_);
}

bool Inflater::uncompress(std::span<const uint8_t> in, std::span<uint8_t> out) {
    if (state_ == State::Unset) state_ = inflateInit(&stream_) == Z_OK ? State::Ready : State::Failed;
    if (state_ != State::Ready || in.size() > UINT_MAX || out.size() > UINT_MAX) return false;
    stream_.next_in = const_cast<Bytef*>(in.data());
    stream_.avail_in = uInt(in.size());
    Bytef none = 0; // zlib refuses a null output even when nothing is to come out
    stream_.next_out = out.empty() ? &none : out.data();
    stream_.avail_out = uInt(out.size());
    int rc = inflate(&stream_, Z_FINISH);
    bool ok = rc == Z_STREAM_END && stream_.avail_out == 0;
    inflateReset(&stream_);
    return ok;
}

} // namespace qelmar::persistence
