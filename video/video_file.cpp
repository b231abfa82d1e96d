// The container side of video files, over FFmpeg's libavformat: read
// through the file the read opened, write through the safe replace, every
// packet copied as it is, the companions' packets made beside their
// originals' in the one pass.
#include "video/video_file.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "files/file_io.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

namespace bigsub {
namespace {

constexpr int kBufferSize = 1 << 18;

enum class Container { matroska, webm, mp4, mov };

std::string lower_extension(std::string_view file) {
    const std::size_t dot = file.rfind('.');
    const std::size_t slash = file.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return {};
    }
    std::string extension(file.substr(dot));
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return extension;
}

std::optional<Container> container_of(std::string_view file) {
    const std::string extension = lower_extension(file);
    if (extension == ".mkv" || extension == ".mka") return Container::matroska;
    if (extension == ".webm") return Container::webm;
    if (extension == ".mp4" || extension == ".m4v") return Container::mp4;
    if (extension == ".mov") return Container::mov;
    return std::nullopt;
}

const char* muxer_of(Container container) {
    switch (container) {
        case Container::matroska:
            return "matroska";
        case Container::webm:
            return "webm";
        case Container::mp4:
            return "mp4";
        case Container::mov:
            return "mov";
    }
    return "matroska";
}

std::string av_error_text(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The library's objects, freed however a conversion ends.
struct InputDeleter {
    void operator()(AVFormatContext* context) const {
        if (context == nullptr) return;
        AVIOContext* io = context->pb;
        avformat_close_input(&context);
        if (io != nullptr) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }
};
using Input = std::unique_ptr<AVFormatContext, InputDeleter>;

struct OutputDeleter {
    void operator()(AVFormatContext* context) const {
        if (context == nullptr) return;
        AVIOContext* io = context->pb;
        context->pb = nullptr;
        avformat_free_context(context);
        if (io != nullptr) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }
};
using Output = std::unique_ptr<AVFormatContext, OutputDeleter>;

struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;

// Reading: from any place in something of a known size.
struct Source {
    std::function<std::int64_t(std::int64_t, char*, std::size_t)> read_at;
    std::int64_t size = 0;
    std::int64_t position = 0;
};

int read_source(void* opaque, std::uint8_t* data, int size) {
    auto* source = static_cast<Source*>(opaque);
    const std::int64_t got = source->read_at(source->position, reinterpret_cast<char*>(data),
                                             static_cast<std::size_t>(size));
    if (got < 0) return AVERROR(EIO);
    if (got == 0) return AVERROR_EOF;
    source->position += got;
    return static_cast<int>(got);
}

std::int64_t seek_to(std::int64_t& position, std::int64_t size, std::int64_t offset, int whence) {
    switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return size;
        case SEEK_SET:
            break;
        case SEEK_CUR:
            offset += position;
            break;
        case SEEK_END:
            offset += size;
            break;
        default:
            return -1;
    }
    if (offset < 0) return -1;
    position = offset;
    return offset;
}

std::int64_t seek_source(void* opaque, std::int64_t offset, int whence) {
    auto* source = static_cast<Source*>(opaque);
    return seek_to(source->position, source->size, offset, whence);
}

// The reader of a container: only that one is tried, so that a file whose
// name says video and whose bytes are something else (a subtitle file
// named .mkv, say) is refused, never turned into a video.
const AVInputFormat* reader_of(Container container) {
    return av_find_input_format(
        container == Container::matroska || container == Container::webm ? "matroska" : "mov");
}

Input open_source(Source& source, const AVInputFormat* reader, std::string& error) {
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kBufferSize));
    AVIOContext* io = buffer == nullptr ? nullptr
                                        : avio_alloc_context(buffer, kBufferSize, 0, &source,
                                                             read_source, nullptr, seek_source);
    AVFormatContext* context = avformat_alloc_context();
    if (io == nullptr || context == nullptr) {
        if (io != nullptr) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        } else {
            av_free(buffer);
        }
        avformat_free_context(context);
        error = "not enough memory";
        return nullptr;
    }
    context->pb = io;
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    const int opened = avformat_open_input(&context, nullptr, reader, nullptr);
    if (opened < 0) {
        // avformat_open_input frees the context on failure, not our I/O.
        av_freep(&io->buffer);
        avio_context_free(&io);
        error = "cannot be read as a video (" + av_error_text(opened) + ")";
        return nullptr;
    }
    return Input(context);
}

// Writing: through the replace's writer, which may go back.
struct Sink {
    SeekingWriter* writer = nullptr;
    std::int64_t position = 0;
    std::int64_t size = 0;
};

#if LIBAVFORMAT_VERSION_MAJOR >= 61
int write_sink(void* opaque, const std::uint8_t* data, int size) {
#else
int write_sink(void* opaque, std::uint8_t* data, int size) {
#endif
    auto* sink = static_cast<Sink*>(opaque);
    if (!sink->writer->write(std::string_view(reinterpret_cast<const char*>(data),
                                              static_cast<std::size_t>(size)))) {
        return AVERROR(EIO);
    }
    sink->position += size;
    sink->size = std::max(sink->size, sink->position);
    return size;
}

int read_sink(void* opaque, std::uint8_t* data, int size) {
    auto* sink = static_cast<Sink*>(opaque);
    const std::int64_t got = sink->writer->read_back(sink->position, reinterpret_cast<char*>(data),
                                                     static_cast<std::size_t>(size));
    if (got < 0) return AVERROR(EIO);
    if (got == 0) return AVERROR_EOF;
    sink->position += got;
    return static_cast<int>(got);
}

std::int64_t seek_sink(void* opaque, std::int64_t offset, int whence) {
    auto* sink = static_cast<Sink*>(opaque);
    const std::int64_t at = seek_to(sink->position, sink->size, offset, whence);
    if (at < 0 || (whence & ~AVSEEK_FORCE) == AVSEEK_SIZE) return at;
    return sink->writer->seek(at) ? at : -1;
}

// MP4's writer moves its index to the front by reading the file it wrote
// through a second handle, which it asks for by name: it gets one that
// reads back through the replace's writer.
struct ReadBack {
    Sink* sink = nullptr;
    std::int64_t position = 0;
};

int read_back(void* opaque, std::uint8_t* data, int size) {
    auto* back = static_cast<ReadBack*>(opaque);
    const std::int64_t got = back->sink->writer->read_back(
        back->position, reinterpret_cast<char*>(data), static_cast<std::size_t>(size));
    if (got < 0) return AVERROR(EIO);
    if (got == 0) return AVERROR_EOF;
    back->position += got;
    return static_cast<int>(got);
}

std::int64_t seek_back(void* opaque, std::int64_t offset, int whence) {
    auto* back = static_cast<ReadBack*>(opaque);
    return seek_to(back->position, back->sink->size, offset, whence);
}

int open_read_back(AVFormatContext* context, AVIOContext** io, const char*, int flags,
                   AVDictionary**) {
    if ((flags & AVIO_FLAG_WRITE) != 0) return AVERROR(EPERM);
    // The library's allocator, as for everything else it frees.
    auto* back = static_cast<ReadBack*>(av_mallocz(sizeof(ReadBack)));
    if (back != nullptr) back->sink = static_cast<Sink*>(context->opaque);
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kBufferSize));
    *io = back == nullptr || buffer == nullptr
              ? nullptr
              : avio_alloc_context(buffer, kBufferSize, 0, back, read_back, nullptr, seek_back);
    if (*io == nullptr) {
        av_free(back);
        av_free(buffer);
        return AVERROR(ENOMEM);
    }
    return 0;
}

int close_read_back(AVFormatContext*, AVIOContext* io) {
    if (io == nullptr) return 0;
    av_free(io->opaque);
    av_freep(&io->buffer);
    avio_context_free(&io);
    return 0;
}

// An MP4 whose index comes before its media (for playing while it loads)
// gets it there again.
bool index_first(OpenedFile& file) {
    std::int64_t at = 0;
    for (int boxes = 0; boxes < 64 && at + 8 <= file.size; ++boxes) {
        unsigned char head[16];
        if (file.read_at(at, reinterpret_cast<char*>(head), 16) < 8) return false;
        std::uint64_t size = (std::uint64_t{head[0]} << 24) | (std::uint64_t{head[1]} << 16) |
                             (std::uint64_t{head[2]} << 8) | head[3];
        const std::string_view type(reinterpret_cast<const char*>(head) + 4, 4);
        if (type == "moov") return true;
        if (type == "mdat") return false;
        if (size == 1) {
            size = 0;
            for (int i = 8; i < 16; ++i) size = (size << 8) | head[i];
        }
        if (size < 8) return false;
        at += static_cast<std::int64_t>(size);
    }
    return false;
}

// Whether a Matroska file's top-level elements start with a CRC-32 (FFmpeg
// writes them, MKVToolNix does not): the new file has them where the old
// one had. Read from the first element inside the segment.
bool has_checksums(OpenedFile& file) {
    std::string head(4096, '\0');
    const std::int64_t got = file.read_at(0, head.data(), head.size());
    if (got <= 0) return true;
    head.resize(static_cast<std::size_t>(got));
    std::size_t at = 0;
    // A variable-length number: its length from the first byte's leading
    // zeros; IDs keep the marker bit, sizes drop it.
    const auto number = [&](bool id) -> std::optional<std::uint64_t> {
        if (at >= head.size()) return std::nullopt;
        const auto first = static_cast<unsigned char>(head[at]);
        int length = 1;
        while (length <= 8 && (first & (0x80 >> (length - 1))) == 0) ++length;
        if (length > 8 || at + static_cast<std::size_t>(length) > head.size()) return std::nullopt;
        std::uint64_t value = id ? first : (first & (0xFFu >> length));
        for (int i = 1; i < length; ++i) {
            value =
                (value << 8) | static_cast<unsigned char>(head[at + static_cast<std::size_t>(i)]);
        }
        at += static_cast<std::size_t>(length);
        return value;
    };
    const auto header = number(true);
    const auto header_size = number(false);
    if (header != 0x1A45DFA3 || !header_size) return true;
    at += static_cast<std::size_t>(*header_size);
    if (number(true) != 0x18538067 || !number(false)) return true;  // the segment
    if (!number(true) || !number(false)) return true;               // its first element
    return number(true) == 0xBF;                                    // CRC-32 first in it
}

std::string metadata(const AVDictionary* dictionary, const char* key) {
    const AVDictionaryEntry* entry = av_dict_get(dictionary, key, nullptr, 0);
    return entry == nullptr ? std::string() : std::string(entry->value);
}

std::optional<TextKind> text_kind(AVCodecID codec) {
    switch (codec) {
        case AV_CODEC_ID_SUBRIP:
        case AV_CODEC_ID_TEXT:
            return TextKind::subrip;
        case AV_CODEC_ID_ASS:
        case AV_CODEC_ID_SSA:
            return TextKind::ass;
        case AV_CODEC_ID_WEBVTT:
            return TextKind::webvtt;
        case AV_CODEC_ID_MOV_TEXT:
            return TextKind::mov_text;
        default:
            return std::nullopt;
    }
}

bool is_image_subtitle(AVCodecID codec) {
    return codec == AV_CODEC_ID_HDMV_PGS_SUBTITLE || codec == AV_CODEC_ID_DVD_SUBTITLE ||
           codec == AV_CODEC_ID_DVB_SUBTITLE || codec == AV_CODEC_ID_XSUB ||
           codec == AV_CODEC_ID_DVB_TELETEXT || codec == AV_CODEC_ID_ARIB_CAPTION;
}

std::string_view bytes_of(const std::uint8_t* data, int size) {
    return data == nullptr || size <= 0 ? std::string_view()
                                        : std::string_view(reinterpret_cast<const char*>(data),
                                                           static_cast<std::size_t>(size));
}

// What each input stream is, and what becomes of it.
struct Track {
    int index = 0;
    std::optional<TextKind> kind;  // a text subtitle track
    bool companion = false;        // one of ours, from an earlier run
    bool chapter_track = false;    // MP4's chapters as a track: written again from the chapters
    bool image = false;
    bool pairable = false;  // gets a companion in this container
    bool was_default = false;
};

bool is_companion(const AVStream& stream, Container container) {
    const AVCodecID codec = stream.codecpar->codec_id;
    if (container == Container::matroska) {
        return codec == AV_CODEC_ID_ASS && is_companion_title(metadata(stream.metadata, "title")) &&
               bytes_of(stream.codecpar->extradata, stream.codecpar->extradata_size)
                       .find("BigSub") != std::string_view::npos;
    }
    if (container == Container::mp4 || container == Container::mov) {
        return codec == AV_CODEC_ID_MOV_TEXT &&
               is_companion_title(metadata(stream.metadata, "handler_name"));
    }
    return false;
}

// A mov_text sample description as the MP4 reader gives it ends in the
// bitrate box the writer adds again: without this each rewrite would add
// one more. The boxes after the 30 bytes of fixed fields, without it.
std::string without_bitrate_box(std::string_view description) {
    constexpr std::size_t kFixed = 30;
    if (description.size() < kFixed) return std::string(description);
    std::string kept(description.substr(0, kFixed));
    std::size_t at = kFixed;
    while (at + 8 <= description.size()) {
        const auto byte = [&](std::size_t i) {
            return static_cast<std::uint32_t>(static_cast<unsigned char>(description[at + i]));
        };
        const std::uint32_t size = (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
        if (size < 8 || size > description.size() - at) break;
        if (description.substr(at + 4, 4) != "btrt") kept += description.substr(at, size);
        at += size;
    }
    kept += description.substr(at);
    return kept;
}

bool set_extradata(AVCodecParameters& parameters, std::string_view bytes) {
    av_freep(&parameters.extradata);
    parameters.extradata_size = 0;
    parameters.extradata =
        static_cast<std::uint8_t*>(av_mallocz(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (parameters.extradata == nullptr) return false;
    std::memcpy(parameters.extradata, bytes.data(), bytes.size());
    parameters.extradata_size = static_cast<int>(bytes.size());
    return true;
}

// A companion's header (Matroska's CodecPrivate, MP4's sample
// description) for its original; nothing when it cannot be made.
std::optional<std::string> companion_header(const CompanionMaker& maker, Container container,
                                            TextKind kind, const AVStream& original) {
    const std::string_view own =
        bytes_of(original.codecpar->extradata, original.codecpar->extradata_size);
    if (container != Container::matroska) {
        return maker.mov_text_description(without_bitrate_box(own));
    }
    if (kind == TextKind::ass) return maker.scaled_header(own);
    return maker.text_header();
}

bool is_gap(std::string_view sample) {
    return sample.size() < 2 || (sample[0] == 0 && sample[1] == 0);
}

// The companion's packet for an original packet, the cue with `count` cues
// before it in its track (which it counts on); nothing when the original's
// data is not what its codec says.
std::optional<std::string> companion_packet(const CompanionMaker& maker, Container container,
                                            TextKind kind, const AVStream& original,
                                            std::string_view data, std::size_t& count) {
    if (container != Container::matroska) {
        // An empty sample is the gap between two cues, no cue of its own.
        if (is_gap(data)) return std::string(data);
        return maker.mov_text_sample(data, count++);
    }
    const std::size_t before = count++;
    if (kind == TextKind::ass) {
        return maker.scaled_event(
            bytes_of(original.codecpar->extradata, original.codecpar->extradata_size), data);
    }
    // WebVTT and SubRip packets may end in a line end the cue does not have.
    while (!data.empty() && (data.back() == '\n' || data.back() == '\r')) data.remove_suffix(1);
    return maker.event_for_text(data, kind, before, before);
}

class Remux {
public:
    Remux(AVFormatContext& input, Source& source, std::vector<Track>& tracks, Container container,
          const VideoRequest& request, const CompanionMaker& maker, bool index_first,
          bool checksums)
        : input_(input),
          source_(source),
          tracks_(tracks),
          container_(container),
          request_(request),
          maker_(maker),
          index_first_(index_first),
          checksums_(checksums) {}

    std::string error;

    bool run(SeekingWriter& writer) {
        sink_.writer = &writer;
        if (!open_output()) return false;
        if (!copy_packets()) return false;
        const int ended = av_write_trailer(output_.get());
        if (ended < 0) return fail("cannot be written (" + av_error_text(ended) + ")");
        avio_flush(output_->pb);
        if (output_->pb->error < 0) return fail("cannot be written");
        return check(writer);
    }

private:
    bool fail(std::string why) {
        if (error.empty()) error = std::move(why);
        return false;
    }

    bool open_output() {
        AVFormatContext* context = nullptr;
        const int made =
            avformat_alloc_output_context2(&context, nullptr, muxer_of(container_), nullptr);
        if (made < 0 || context == nullptr) return fail("cannot be written in its own format");
        output_.reset(context);
        auto* buffer = static_cast<std::uint8_t*>(av_malloc(kBufferSize));
        if (buffer == nullptr) return fail("not enough memory");
        output_->pb =
            avio_alloc_context(buffer, kBufferSize, 1, &sink_, read_sink, write_sink, seek_sink);
        if (output_->pb == nullptr) {
            av_free(buffer);
            return fail("not enough memory");
        }
        output_->flags |= AVFMT_FLAG_CUSTOM_IO;
        output_->opaque = &sink_;
        output_->io_open = open_read_back;
        output_->io_close2 = close_read_back;
        av_dict_copy(&output_->metadata, input_.metadata, 0);
        if (!copy_chapters()) return fail("not enough memory");

        output_of_.assign(input_.nb_streams, -1);
        for (Track& track : tracks_) {
            if (track.companion || track.chapter_track) continue;
            AVStream* in = input_.streams[track.index];
            AVStream* out = avformat_new_stream(output_.get(), nullptr);
            if (out == nullptr || avcodec_parameters_copy(out->codecpar, in->codecpar) < 0) {
                return fail("not enough memory");
            }
            // The tag stays where the new container names the codec by it.
            const unsigned tag = in->codecpar->codec_tag;
            AVCodecID by_tag = AV_CODEC_ID_NONE;
            if (output_->oformat->codec_tag != nullptr) {
                by_tag = av_codec_get_id(output_->oformat->codec_tag, tag);
            }
            if (by_tag != in->codecpar->codec_id) out->codecpar->codec_tag = 0;
            if (in->codecpar->codec_id == AV_CODEC_ID_MOV_TEXT &&
                !set_extradata(*out->codecpar,
                               without_bitrate_box(bytes_of(in->codecpar->extradata,
                                                            in->codecpar->extradata_size)))) {
                return fail("not enough memory");
            }
            out->time_base = in->time_base;
            out->avg_frame_rate = in->avg_frame_rate;
            out->r_frame_rate = in->r_frame_rate;
            out->sample_aspect_ratio = in->sample_aspect_ratio;
            // MP4's reader puts the pixel aspect on the stream alone; its
            // writer looks for it in the codec's parameters.
            if (out->codecpar->sample_aspect_ratio.num == 0 && in->sample_aspect_ratio.num != 0) {
                out->codecpar->sample_aspect_ratio = in->sample_aspect_ratio;
            }
            av_dict_copy(&out->metadata, in->metadata, 0);
            out->disposition = in->disposition;
            if (track.kind) {
                // A companion takes its original's default flag; undoing
                // gives it back.
                const bool paired = track.pairable && !request_.undo;
                out->disposition &= ~AV_DISPOSITION_DEFAULT;
                if (!paired && track.was_default) out->disposition |= AV_DISPOSITION_DEFAULT;
            }
            output_of_[track.index] = out->index;
        }
        if (!request_.undo) {
            companion_of_.assign(input_.nb_streams, -1);
            for (const Track& track : tracks_) {
                if (!track.pairable) continue;
                if (!add_companion(track)) return false;
            }
        }
        AVDictionary* options = nullptr;
        if (container_ == Container::matroska) {
            av_dict_set(&options, "default_mode", "passthrough", 0);
            if (!checksums_) av_dict_set(&options, "write_crc32", "0", 0);
        }
        if (index_first_) av_dict_set(&options, "movflags", "+faststart", 0);
        const int written = avformat_write_header(output_.get(), &options);
        av_dict_free(&options);
        if (written < 0) return fail("cannot be written (" + av_error_text(written) + ")");
        return true;
    }

    bool copy_chapters() {
        if (input_.nb_chapters == 0) return true;
        output_->chapters =
            static_cast<AVChapter**>(av_calloc(input_.nb_chapters, sizeof(AVChapter*)));
        if (output_->chapters == nullptr) return false;
        for (unsigned i = 0; i < input_.nb_chapters; ++i) {
            const AVChapter* in = input_.chapters[i];
            auto* out = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
            if (out == nullptr) return false;
            output_->chapters[output_->nb_chapters++] = out;
            out->id = in->id;
            out->time_base = in->time_base;
            out->start = in->start;
            out->end = in->end;
            av_dict_copy(&out->metadata, in->metadata, 0);
        }
        return true;
    }

    bool add_companion(const Track& track) {
        const AVStream* in = input_.streams[track.index];
        AVStream* out = avformat_new_stream(output_.get(), nullptr);
        if (out == nullptr) return fail("not enough memory");
        AVCodecParameters& parameters = *out->codecpar;
        parameters.codec_type = AVMEDIA_TYPE_SUBTITLE;
        parameters.codec_id =
            container_ == Container::matroska ? AV_CODEC_ID_ASS : AV_CODEC_ID_MOV_TEXT;
        if (container_ != Container::matroska) {
            parameters.width = in->codecpar->width;
            parameters.height = in->codecpar->height;
        }
        const auto header = companion_header(maker_, container_, *track.kind, *in);
        if (!header) {
            return fail("its ASS track " + std::to_string(track.index) +
                        " has a header that cannot be scaled");
        }
        if (!set_extradata(parameters, *header)) return fail("not enough memory");
        out->time_base = in->time_base;
        const std::string language = metadata(in->metadata, "language");
        if (!language.empty()) av_dict_set(&out->metadata, "language", language.c_str(), 0);
        const std::string title =
            maker_.title(language, metadata(in->metadata, "title"), *track.kind);
        av_dict_set(&out->metadata, container_ == Container::matroska ? "title" : "handler_name",
                    title.c_str(), 0);
        out->disposition = in->disposition & ~AV_DISPOSITION_DEFAULT;
        if (track.was_default) out->disposition |= AV_DISPOSITION_DEFAULT;
        companion_of_[track.index] = out->index;
        return true;
    }

    bool copy_packets() {
        Packet packet(av_packet_alloc());
        Packet companion(av_packet_alloc());
        if (!packet || !companion) return fail("not enough memory");
        cues_.assign(input_.nb_streams, 0);
        auto last = std::chrono::steady_clock::now();
        for (;;) {
            const int read = av_read_frame(&input_, packet.get());
            if (read == AVERROR_EOF) break;
            if (read < 0) return fail("cannot be read to its end (" + av_error_text(read) + ")");
            const int index = packet->stream_index;
            if (index < 0 || static_cast<unsigned>(index) >= input_.nb_streams ||
                output_of_[index] < 0) {
                av_packet_unref(packet.get());
                continue;
            }
            const Track& track = tracks_[static_cast<std::size_t>(index)];
            const AVRational from = input_.streams[index]->time_base;
            if (!request_.undo && track.pairable) {
                const auto data =
                    companion_packet(maker_, container_, *track.kind, *input_.streams[index],
                                     bytes_of(packet->data, packet->size), cues_[index]);
                if (!data) {
                    return fail("track " + std::to_string(index) +
                                " holds an event that cannot be read");
                }
                av_packet_unref(companion.get());
                if (av_new_packet(companion.get(), static_cast<int>(data->size())) < 0) {
                    return fail("not enough memory");
                }
                std::memcpy(companion->data, data->data(), data->size());
                companion->pts = packet->pts;
                companion->dts = packet->dts;
                companion->duration = packet->duration;
                companion->flags = AV_PKT_FLAG_KEY;
                companion->stream_index = companion_of_[index];
                av_packet_rescale_ts(companion.get(), from,
                                     output_->streams[companion->stream_index]->time_base);
            }
            const bool with_companion = !request_.undo && track.pairable;
            packet->stream_index = output_of_[index];
            packet->pos = -1;
            av_packet_rescale_ts(packet.get(), from,
                                 output_->streams[packet->stream_index]->time_base);
            const int wrote = av_write_frame(output_.get(), packet.get());
            av_packet_unref(packet.get());
            if (wrote < 0) return fail("cannot be written (" + av_error_text(wrote) + ")");
            if (with_companion) {
                const int also = av_write_frame(output_.get(), companion.get());
                av_packet_unref(companion.get());
                if (also < 0) return fail("cannot be written (" + av_error_text(also) + ")");
            }
            const auto now = std::chrono::steady_clock::now();
            if (request_.progress && now - last >= std::chrono::milliseconds(200)) {
                last = now;
                request_.progress(source_.position, source_.size);
            }
        }
        return true;
    }

    // The new file opens, and holds every stream it should, of the codecs
    // they should be.
    bool check(SeekingWriter& writer) {
        Source written;
        written.read_at = [&writer](std::int64_t offset, char* data, std::size_t count) {
            return writer.read_back(offset, data, count);
        };
        written.size = sink_.size;
        std::string why;
        const Input reopened = open_source(written, reader_of(container_), why);
        if (!reopened) return fail("came out unreadable (" + why + "); left unchanged");
        // Matroska keeps attachments apart from the tracks and gives them
        // back last; an attachment's codec is guessed from its MIME type.
        const auto listed = [](const AVFormatContext& context) {
            std::vector<AVCodecID> tracks;
            std::size_t attachments = 0;
            for (unsigned i = 0; i < context.nb_streams; ++i) {
                const AVCodecParameters& codec = *context.streams[i]->codecpar;
                if (codec.codec_type == AVMEDIA_TYPE_DATA &&
                    context.streams[i]->discard == AVDISCARD_ALL) {
                    continue;  // MP4's chapter track, made from the chapters
                }
                if (codec.codec_type == AVMEDIA_TYPE_ATTACHMENT) {
                    ++attachments;
                } else {
                    tracks.push_back(codec.codec_id);
                }
            }
            return std::make_pair(tracks, attachments);
        };
        const auto got = listed(*reopened);
        const auto sent = listed(*output_);
        if (got.second != sent.second || got.first.size() != sent.first.size()) {
            return fail("came out with " + std::to_string(reopened->nb_streams) + " streams of " +
                        std::to_string(output_->nb_streams));
        }
        for (std::size_t i = 0; i < got.first.size(); ++i) {
            if (got.first[i] != sent.first[i]) {
                return fail("came out with track " + std::to_string(i) + " changed");
            }
        }
        return true;
    }

    AVFormatContext& input_;
    Source& source_;
    std::vector<Track>& tracks_;
    Container container_;
    const VideoRequest& request_;
    const CompanionMaker& maker_;
    bool index_first_;
    bool checksums_;
    Output output_;
    Sink sink_;
    std::vector<int> output_of_;
    std::vector<int> companion_of_;
    std::vector<std::size_t> cues_;
};

// Whether the companions are already what this run would write: their
// headers, names and default flags, and the first cue of each (which holds
// the promotional caption when there is one). Reads the file up to the
// first cue of every track.
bool already_converted(AVFormatContext& input, Container container, const CompanionMaker& maker,
                       const std::vector<Track>& tracks, const std::vector<std::size_t>& originals,
                       const std::vector<std::size_t>& companions) {
    const char* name_key = container == Container::matroska ? "title" : "handler_name";
    for (std::size_t k = 0; k < originals.size(); ++k) {
        const AVStream& original = *input.streams[originals[k]];
        const AVStream& companion = *input.streams[companions[k]];
        const TextKind kind = *tracks[originals[k]].kind;
        const auto header = companion_header(maker, container, kind, original);
        std::string own(
            bytes_of(companion.codecpar->extradata, companion.codecpar->extradata_size));
        if (container != Container::matroska) own = without_bitrate_box(own);
        if (!header || *header != own) return false;
        const std::string language = metadata(original.metadata, "language");
        if (metadata(companion.metadata, name_key) !=
            maker.title(language, metadata(original.metadata, "title"), kind)) {
            return false;
        }
        if ((original.disposition & AV_DISPOSITION_DEFAULT) != 0) return false;
    }
    std::vector<std::optional<std::string>> wanted(originals.size()), found(originals.size());
    std::size_t missing = 2 * originals.size();
    Packet packet(av_packet_alloc());
    if (!packet) return false;
    while (missing > 0 && av_read_frame(&input, packet.get()) >= 0) {
        const auto index = static_cast<std::size_t>(packet->stream_index);
        const std::string_view data = bytes_of(packet->data, packet->size);
        const bool gap = container != Container::matroska && is_gap(data);
        for (std::size_t k = 0; k < originals.size() && !gap; ++k) {
            if (index == originals[k] && !wanted[k]) {
                std::size_t count = 0;
                wanted[k] = companion_packet(maker, container, *tracks[index].kind,
                                             *input.streams[index], data, count)
                                .value_or("\x01unreadable");
                --missing;
            } else if (index == companions[k] && !found[k]) {
                found[k] = std::string(data);
                --missing;
            }
        }
        av_packet_unref(packet.get());
    }
    return wanted == found;
}

VideoOutcome failed(std::string why) {
    VideoOutcome outcome;
    outcome.error = std::move(why);
    return outcome;
}

std::string megabytes(std::int64_t bytes) {
    return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB";
}

}  // namespace

bool is_video_name(std::string_view file) {
    return container_of(file).has_value();
}

std::string video_support_missing() {
    return {};
}

VideoOutcome convert_video(const std::string& file, const VideoRequest& request) {
    const auto container = container_of(file);
    if (!container) return failed("is not a video file BigSub takes");
    av_log_set_level(AV_LOG_QUIET);
    OpenedFile opened =
        request.found != nullptr ? open_found_file(*request.found) : open_file(file);
    if (!opened.ok) return failed(opened.error);
    Source source;
    source.read_at = [&opened](std::int64_t offset, char* data, std::size_t count) {
        return opened.read_at(offset, data, count);
    };
    source.size = opened.size;
    std::string why;
    Input input = open_source(source, reader_of(*container), why);
    if (!input) return failed(why + "; left unchanged");
    // The streams are copied as the container's header describes them: no
    // probing of the packets, which would add what the header does not say
    // (a video's chroma siting, say) to the new file's.

    VideoOutcome outcome;
    std::vector<Track> tracks(input->nb_streams);
    std::vector<std::size_t> originals, companions;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream& stream = *input->streams[i];
        Track& track = tracks[i];
        track.index = static_cast<int>(i);
        // The MP4 reader shows the chapters' own text track as a data stream
        // that it does not read; the writer makes it again from the chapters.
        if ((*container == Container::mp4 || *container == Container::mov) &&
            stream.codecpar->codec_type == AVMEDIA_TYPE_DATA && stream.discard == AVDISCARD_ALL &&
            input->nb_chapters > 0) {
            track.chapter_track = true;
            continue;
        }
        if (stream.codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE) continue;
        const AVCodecID codec = stream.codecpar->codec_id;
        const char* name = avcodec_get_name(codec);
        const std::string language = metadata(stream.metadata, "language");
        const std::string described = "track " + std::to_string(i) + " (" + name +
                                      (language.empty() ? "" : ", " + language) + ")";
        track.kind = text_kind(codec);
        track.was_default = (stream.disposition & AV_DISPOSITION_DEFAULT) != 0;
        if (is_image_subtitle(codec)) {
            track.image = true;
            outcome.image_tracks.push_back(described);
        } else if (!track.kind) {
            outcome.other_tracks.push_back(described);
        } else if (is_companion(stream, *container)) {
            track.companion = true;
            companions.push_back(i);
        } else if (*container == Container::matroska ||
                   ((*container == Container::mp4 || *container == Container::mov) &&
                    *track.kind == TextKind::mov_text)) {
            track.pairable = true;
            originals.push_back(i);
        } else {
            outcome.other_tracks.push_back(described);
        }
    }
    if (!companions.empty()) {
        // Companions follow their originals in order: each one's default
        // flag is its original's.
        if (companions.size() != originals.size()) {
            return failed("its BigSub tracks no longer match its subtitle tracks (" +
                          std::to_string(companions.size()) + " for " +
                          std::to_string(originals.size()) + "); left unchanged");
        }
        for (std::size_t k = 0; k < companions.size(); ++k) {
            const AVStream& companion = *input->streams[companions[k]];
            const AVStream& original = *input->streams[originals[k]];
            if (metadata(companion.metadata, "language") !=
                metadata(original.metadata, "language")) {
                return failed("its BigSub track " + std::to_string(companions[k]) +
                              " no longer matches subtitle track " + std::to_string(originals[k]) +
                              "; left unchanged");
            }
            tracks[originals[k]].was_default =
                (companion.disposition & AV_DISPOSITION_DEFAULT) != 0;
        }
    }
    outcome.replaced = static_cast<int>(companions.size());
    if (request.undo ? companions.empty() : originals.empty()) {
        outcome.result = VideoOutcome::Result::unchanged;
        return outcome;
    }
    if (request.undo) {
        for (const std::size_t original : originals) tracks[original].pairable = false;
    } else {
        outcome.companions = static_cast<int>(originals.size());
    }
    if (request.dry_run) {
        outcome.result = VideoOutcome::Result::unchanged;
        return outcome;
    }
    const CompanionMaker maker(request.settings);
    if (!maker.error().empty()) return failed(maker.error() + "; left unchanged");
    if (!request.undo && !companions.empty()) {
        if (already_converted(*input, *container, maker, tracks, originals, companions)) {
            outcome.result = VideoOutcome::Result::unchanged;
            return outcome;
        }
        // From the start again, for the copy.
        input.reset();
        source.position = 0;
        input = open_source(source, reader_of(*container), why);
        if (!input) return failed(why + "; left unchanged");
    }

    // The new file is about as large as the old one, and both are there
    // until the replace.
    const std::int64_t needed = opened.size + opened.size / 100 + (8 << 20);
    const std::int64_t free = opened.free_space();
    if (free >= 0 && free < needed) {
        return failed("needs about " + megabytes(needed) + " free in its folder, " +
                      megabytes(free) + " there; left unchanged");
    }

    const bool moov_first =
        (*container == Container::mp4 || *container == Container::mov) && index_first(opened);
    const bool checksums = *container != Container::matroska || has_checksums(opened);
    Remux remux(*input, source, tracks, *container, request, maker, moov_first, checksums);
    const WriteResult written = replace_file_seeking(
        opened.origin, [&remux](SeekingWriter& writer) { return remux.run(writer); });
    if (!written.ok) {
        // A step's own words (a full disk, say) over what the library made of them.
        const bool step_failed = written.error != "the new content could not be made";
        std::string error = step_failed || remux.error.empty() ? written.error : remux.error;
        if (written.failure == WriteResult::Failure::not_synced) {
            error = written.error;
        } else if (written.failure == WriteResult::Failure::changed_since_read) {
            error = "changed since it was read";
        }
        if (written.failure != WriteResult::Failure::not_synced &&
            error.find("left unchanged") == std::string::npos) {
            error += "; left unchanged";
        }
        return failed(error);
    }
    outcome.result = VideoOutcome::Result::changed;
    return outcome;
}

TextTrack read_text_track(const std::string& file) {
    TextTrack track;
    const auto container = container_of(file);
    if (!container) {
        track.error = "is not a video file BigSub takes";
        return track;
    }
    av_log_set_level(AV_LOG_QUIET);
    OpenedFile opened = open_file(file);
    if (!opened.ok) {
        track.error = opened.error;
        return track;
    }
    Source source;
    source.read_at = [&opened](std::int64_t offset, char* data, std::size_t count) {
        return opened.read_at(offset, data, count);
    };
    source.size = opened.size;
    Input input = open_source(source, reader_of(*container), track.error);
    if (!input) return track;
    track.ok = true;
    const AVStream* chosen = nullptr;
    for (unsigned i = 0; i < input->nb_streams && chosen == nullptr; ++i) {
        const AVStream& stream = *input->streams[i];
        if (stream.codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE) continue;
        const auto kind = text_kind(stream.codecpar->codec_id);
        if (!kind || is_companion(stream, *container)) continue;
        chosen = &stream;
        track.found = true;
        track.index = static_cast<int>(i);
        track.kind = *kind;
        track.codec = avcodec_get_name(stream.codecpar->codec_id);
        if (*kind == TextKind::ass) {
            track.header =
                std::string(bytes_of(stream.codecpar->extradata, stream.codecpar->extradata_size));
        }
    }
    if (chosen == nullptr) return track;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        if (input->streams[i] != chosen) input->streams[i]->discard = AVDISCARD_ALL;
    }
    const AVRational ms{1, 1000};
    Packet packet(av_packet_alloc());
    if (!packet) {
        track.ok = false;
        track.error = "not enough memory";
        return track;
    }
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == chosen->index && packet->pts != AV_NOPTS_VALUE) {
            std::string_view data = bytes_of(packet->data, packet->size);
            if (track.kind == TextKind::mov_text) {
                // A sample is the text's length, the text, then its style boxes.
                const std::size_t length =
                    data.size() < 2
                        ? 0
                        : (static_cast<std::size_t>(static_cast<unsigned char>(data[0])) << 8) |
                              static_cast<unsigned char>(data[1]);
                data = data.size() < 2 ? std::string_view() : data.substr(2, length);
            }
            while (!data.empty() && (data.back() == '\n' || data.back() == '\r')) {
                data.remove_suffix(1);
            }
            if (!data.empty()) {
                TrackCue cue;
                cue.start_ms = av_rescale_q(packet->pts, chosen->time_base, ms);
                cue.end_ms = cue.start_ms + av_rescale_q(packet->duration, chosen->time_base, ms);
                cue.text = std::string(data);
                track.cues.push_back(std::move(cue));
            }
        }
        av_packet_unref(packet.get());
    }
    return track;
}

}  // namespace bigsub
