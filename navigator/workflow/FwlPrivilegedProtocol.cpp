/*
 * Encodes and decodes the length-prefixed messages exchanged with the privileged helper. Encoders
 * build a whole message in memory for writeAll to send, while readers take it from the descriptor
 * piece by piece through readExactly, checking each count and length against its bound. A failed
 * read may leave part of a message consumed, so no later read on that descriptor can find a
 * message boundary.
 */
#include "navigator/workflow/FwlPrivilegedProtocol.h"

#include <unistd.h>

#include <cerrno>

namespace navigator {

namespace FwlPrivilegedProtocol {

namespace {

void appendInteger(std::string& out, std::uint32_t value) {
    // For example, 300 is 0x0000012c and goes out as the bytes 00 00 01 2c.
    out.push_back(static_cast<char>((value >> 24) & 0xff));
    out.push_back(static_cast<char>((value >> 16) & 0xff));
    out.push_back(static_cast<char>((value >> 8) & 0xff));
    out.push_back(static_cast<char>(value & 0xff));
}

void appendString(std::string& out, const std::string& text) {
    appendInteger(out, static_cast<std::uint32_t>(text.size()));
    out += text;
}

bool readExactly(int fd, char* buffer, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        // A pipe may deliver fewer bytes than asked for, so the loop continues at the offset
        // reached. The end of the stream counts as failure even after some bytes; a length of 0
        // succeeds without reading.
        const ssize_t got = ::read(fd, buffer + done, length - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

std::optional<std::uint32_t> readInteger(int fd) {
    // Unsigned bytes keep values from 0x80 up from being sign-extended when they are widened and
    // combined.
    unsigned char bytes[4];
    if (!readExactly(fd, reinterpret_cast<char*>(bytes), sizeof bytes)) {
        return std::nullopt;
    }
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

std::optional<std::string> readString(int fd, std::uint32_t bound) {
    const auto length = readInteger(fd);
    // The bound is checked before the string is allocated, so a corrupt length cannot request up
    // to 4 GiB.
    if (!length || *length > bound) {
        return std::nullopt;
    }
    std::string text(*length, '\0');
    if (!readExactly(fd, text.data(), text.size())) {
        return std::nullopt;
    }
    return text;
}

} // namespace

std::string encodeRequest(const std::vector<std::string>& argv) {
    std::string out;
    // Bounds are not checked here: readRequest accepts only 1 to 64 strings of at most 64 KiB
    // each, so the caller has to stay within that.
    appendInteger(out, static_cast<std::uint32_t>(argv.size()));
    for (const std::string& text : argv) {
        appendString(out, text);
    }
    return out;
}

std::string encodeAnswer(const Answer& answer) {
    std::string out;
    // A negative status travels as its two's complement, so -1 is sent as ff ff ff ff and
    // readAnswer casts it back to -1.
    appendInteger(out, static_cast<std::uint32_t>(answer.status));
    // Longer output is cut to its first 1 MiB, because readAnswer would reject the whole answer.
    // The cut counts bytes and may split a multibyte character.
    appendString(out, answer.output.size() > kMaxOutputLength
                          ? answer.output.substr(0, kMaxOutputLength)
                          : answer.output);
    return out;
}

std::optional<std::vector<std::string>> readRequest(int fd) {
    const auto count = readInteger(fd);
    if (!count || *count == 0 || *count > kMaxArguments) {
        return std::nullopt;
    }
    std::vector<std::string> argv;
    argv.reserve(*count);
    for (std::uint32_t i = 0; i < *count; ++i) {
        auto text = readString(fd, kMaxStringLength);
        if (!text) {
            return std::nullopt;
        }
        argv.push_back(std::move(*text));
    }
    return argv;
}

std::optional<Answer> readAnswer(int fd) {
    const auto status = readInteger(fd);
    if (!status) {
        return std::nullopt;
    }
    auto output = readString(fd, kMaxOutputLength);
    if (!output) {
        return std::nullopt;
    }
    return Answer{static_cast<std::int32_t>(*status), std::move(*output)};
}

bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    // An empty string succeeds without a write.
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

} // namespace FwlPrivilegedProtocol

} // namespace navigator
