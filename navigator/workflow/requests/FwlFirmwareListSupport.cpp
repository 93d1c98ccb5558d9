/*
 * Supplies the firmware requests with their context, a bounded HTTP download and parsers for two
 * list formats. A list address is built from base and language code and checked before use. Both
 * parsers rest on one chunk reader, which checks the encoding, splits the body at "[" and keeps
 * the chunks meant for the running architecture; the parsers then map the name and value pairs to
 * dictionary keys. Failure is reported through absent results or an outcome value.
 */
#include "navigator/workflow/requests/FwlFirmwareListSupport.h"

#include "navigator/devices/FwlFirmwareUpdateInfoManager.h"
#include "navigator/workflow/FwlEnvironmentUtility.h"
#include "navigator/workflow/FwlInformationServiceManager.h"
#include "navigator/workflow/FwlSettingModeManager.h"
#include "navigator/workflow/NSStringExtension.h"
#include "navigator/workflow/NSURLExtension.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

FwlFirmwareRequestContext FwlFirmwareRequestContext::standard() {
    FwlFirmwareRequestContext context;
    context.settings = &FwlSettingModeManager::sharedManager();
    context.isNetworkConnecting = [] { return FwlEnvironmentUtility::isNetworkConnecting(); };
    // The service is looked up at each call, so the language code is the one current when a
    // request asks.
    context.languageCode = []() -> std::optional<std::string> {
        const FwlInformationServiceManager* service = FwlInformationServiceManager::sharedManager();
        return service ? service->languageCode() : std::nullopt;
    };
    return context;
}

namespace FwlFirmwareListSupport {

namespace {

// Decodes sequence by sequence: the lead byte gives the number of continuation bytes and the first
// bits of the code, and each continuation byte adds six bits.
bool isUTF8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        std::uint32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            code = lead & 0x07;
        } else {
            return false;
        }
        // The last byte of the sequence sits at i + extra, so a text cut off inside a character is
        // refused before it is read.
        if (i + extra >= text.size())
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = code << 6 | (next & 0x3F);
        }
        // The smallest code that needs each sequence length, indexed by the continuation byte
        // count. The bytes C0 80 decode to 0, below 0x80, and are refused as an overlong form;
        // surrogates and codes above 0x10FFFF are refused too.
        static constexpr std::uint32_t kLowest[] = {0, 0x80, 0x800, 0x10000};
        if (code < kLowest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

// The values keep the order of the lines and may repeat a name; with the parsers below, the later
// one wins.
struct Chunk {
    std::string name;
    std::vector<std::pair<std::string, std::string>> values;
};

// The chunks of a list body for the navigator's architecture; absent when it is not UTF-8.
std::optional<std::vector<Chunk>> chunksOf(std::string_view body) {
    if (!isUTF8(body))
        return std::nullopt;
    std::vector<Chunk> chunks;
    const std::string architecture = FwlEnvironmentUtility::architecture();
    std::size_t start = 0;
    // When no further "[" is found, end becomes the body size and start goes one past it, which
    // ends the loop after the last chunk.
    while (start <= body.size()) {
        const std::size_t end = std::min(body.find('[', start), body.size());
        const std::string_view text = body.substr(start, end - start);
        start = end + 1;
        if (text.find(']') == std::string_view::npos)
            continue;
        const std::vector<std::string> lines =
            NSStringExtension::componentsSeparatedByParagraph(text);
        // The "]" must close the first line; a chunk with text after it there is skipped.
        if (lines.empty() || lines.front().empty() || lines.front().back() != ']')
            continue;
        const std::string header = lines.front().substr(0, lines.front().size() - 1);
        std::vector<std::string> fields;
        for (std::size_t from = 0;;) {
            const std::size_t semicolon = header.find(';', from);
            // At the last field semicolon is npos, and substr cuts the oversized length down to
            // the rest of the header.
            fields.push_back(header.substr(from, semicolon - from));
            if (semicolon == std::string::npos)
                break;
            from = semicolon + 1;
        }
        // The first field is the chunk's name, so the search starts at the second. A header
        // without a semicolon names no architecture and its chunk is dropped.
        if (std::find(fields.begin() + 1, fields.end(), architecture) == fields.end())
            continue;
        Chunk chunk{fields.front(), {}};
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            const std::size_t equals = line.find('=');
            // A line counts when it has exactly one "=": "A=b" gives a pair, "A=b=c" is skipped.
            if (equals == std::string::npos || line.find('=', equals + 1) != std::string::npos)
                continue;
            chunk.values.emplace_back(line.substr(0, equals), line.substr(equals + 1));
        }
        chunks.push_back(std::move(chunk));
    }
    return chunks;
}

// The write callback for libcurl; user points to the target string and its limit. Returning fewer
// bytes than were offered makes libcurl stop with CURLE_WRITE_ERROR, which get reads as a body
// that is too large.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
    auto* state = static_cast<std::pair<std::string*, std::size_t>*>(user);
    const std::size_t length = size * count;
    if (state->first->size() + length > state->second)
        return 0;
    state->first->append(data, length);
    return length;
}

} // namespace

bool isFetchableURL(std::string_view url) {
    if (!url.starts_with("http://") && !url.starts_with("https://"))
        return false;
    // Spaces, control characters and non-ASCII bytes must already be escaped, so the address is
    // judged exactly as it will be sent.
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F || c == '"' || c == '<' || c == '>' || c == '{' ||
            c == '}')
            return false;
    }
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    if (!parsed ||
        curl_url_set(parsed.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK)
        return false;
    char* host = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || !host)
        return false;
    const bool hasHost = *host != '\0';
    // The host string belongs to libcurl's allocator, so it is tested first and then released with
    // curl_free.
    curl_free(host);
    return hasHost;
}

Fetched get(const std::string& url, std::size_t bodyLimit) {
    Fetched fetched;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl)
        return fetched;
    std::pair<std::string*, std::size_t> state{&fetched.body, bodyLimit};
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    // Keeps libcurl from using signals for time-outs, which is needed because requests run off the
    // main thread.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 10L);
#if LIBCURL_VERSION_NUM >= 0x075500
    // The string forms of these options exist only in newer libcurl, hence the guard. The second
    // one covers redirect targets.
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#endif
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 60L);
    // Together with the next option this aborts a transfer that stays below 1 byte per second for
    // 60 seconds, while a slow but moving one may go on.
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &state);
    const CURLcode code = curl_easy_perform(curl.get());
    if (code == CURLE_OK)
        fetched.outcome = Outcome::kBody;
    else if (code == CURLE_WRITE_ERROR && fetched.body.size() <= bodyLimit)
        fetched.outcome = Outcome::kTooLarge;
    else
        fetched.outcome = Outcome::kTransferError;
    // A partial body is discarded, so a caller finds text only with kBody.
    if (fetched.outcome != Outcome::kBody)
        fetched.body.clear();
    return fetched;
}

std::optional<std::string> listAddress(const std::string& base,
                                       const std::optional<std::string>& languageCode) {
    if (!languageCode)
        return std::nullopt;
    // Escaping has to come before the check, which refuses raw spaces.
    auto address = NSURLExtension::replaceSpaceURLWithString(base + *languageCode);
    if (!address || !isFetchableURL(*address))
        return std::nullopt;
    return address;
}

std::string convertFirmwareVersion(std::string_view version) {
    const std::size_t dot = version.rfind('.');
    // Without a dot, or with nothing after the last one, there is no part to remove.
    if (dot == std::string_view::npos || dot + 1 == version.size())
        return std::string(version);
    const std::string_view last = version.substr(dot + 1);
    if (last.size() == 4 && last.starts_with("FY"))
        return std::string(version.substr(0, dot));
    return std::string(version);
}

std::string sizeInMebibytes(std::string_view byteCount) {
    // The copy provides the terminating zero that strtof needs. It reads the leading number, so
    // "1572864" gives "1.5" and a text without a number gives "0.0".
    const std::string text(byteCount);
    const float bytes = std::strtof(text.c_str(), nullptr);
    const float mebibytes = bytes / 1024.0f / 1024.0f;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f", static_cast<double>(mebibytes));
    return buffer;
}

std::optional<platform::Dictionary> parseRCXFileList(std::string_view body) {
    const auto chunks = chunksOf(body);
    if (!chunks)
        return std::nullopt;
    platform::Dictionary map;
    for (const Chunk& chunk : *chunks) {
        // The chunk name is converted to the planner's model key, so chunks whose names convert to
        // the same key compete for one entry.
        const std::string key =
            FwlFirmwareUpdateInfoManager::convertKeyModelName(std::string_view(chunk.name));
        platform::Dictionary entry{{"modelName", key}};
        for (const auto& [name, value] : chunk.values) {
            if (name == "DriverVersion")
                entry["version"] = convertFirmwareVersion(value);
            else if (name == "DriverLocation")
                entry["RCXFileURL"] = value;
            else if (name == "DriverSize")
                entry["RCXFileSize"] = value;
            else if (name == "ScannerDriver")
                entry["FirmwareUpdaterName"] = value;
        }
        // Five means modelName plus the four values; a repeated name overwrites its key and cannot
        // make up for a missing one.
        if (entry.size() == 5)
            map[key] = std::move(entry);
    }
    if (map.empty())
        return std::nullopt;
    return map;
}

std::optional<platform::Dictionary> parseFirmwareInformationList(std::string_view body) {
    const auto chunks = chunksOf(body);
    if (!chunks)
        return std::nullopt;
    platform::Dictionary map;
    for (const Chunk& chunk : *chunks) {
        std::string name = chunk.name;
        const std::size_t info = name.find("FirmwareInfo");
        const bool isInformation = info != std::string::npos;
        // A name containing "FirmwareInfo" is cut there, so "AbcFirmwareInfo" lands in the same
        // entry as "Abc".
        if (isInformation)
            name = name.substr(0, info);
        // The entry is created before the values are read, so a chunk without usable values still
        // yields one holding modelName. Either kind of chunk may come first, since an existing
        // dictionary is extended and not replaced.
        platform::Value& slot = map[name];
        if (!slot.isDictionary())
            slot = platform::Dictionary{};
        platform::Dictionary& entry = *slot.asDictionary();
        entry["modelName"] = name;
        for (const auto& [key, value] : chunk.values) {
            if (key == "DriverLocation")
                entry[isInformation ? "informationURL" : "downloadURL"] = value;
            else if (key == "DriverSize")
                entry[isInformation ? "informationSize" : "size"] =
                    isInformation ? value : sizeInMebibytes(value);
        }
    }
    if (map.empty())
        return std::nullopt;
    return map;
}

} // namespace FwlFirmwareListSupport
