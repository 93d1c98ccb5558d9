/*
 * Answers questions about print queues by asking CUPS anew on each call; no state is kept between
 * calls. Option values and names are copied into strings of their own before the CUPS memory
 * behind them is freed, and two small owner types free destination lists and connections on every
 * return path. Building the printer list runs in stages: the destination's own options are checked
 * first, and the PPD is fetched only for a queue that passes them. Missing or malformed data
 * becomes an absent result or a skipped queue, not an error.
 */
#include "navigator/devices/FwlCUPSAccessUtility.h"

#include "navigator/devices/FwlPrinterIdentity.h"
#include "navigator/devices/FwlQueuePPD.h"

#include <cups/cups.h>

#include <array>
#include <cstdlib>
#include <memory>

namespace navigator {

namespace {

// The destinations CUPS lists, freed with the object.
struct Destinations {
    cups_dest_t* dests = nullptr;
    int count = 0;

    // The array and its count come from one call and must stay paired, because cupsFreeDests needs
    // both.
    Destinations() { count = cupsGetDests(&dests); }
    ~Destinations() { cupsFreeDests(count, dests); }
    // A copy would free the same array a second time.
    Destinations(const Destinations&) = delete;
    Destinations& operator=(const Destinations&) = delete;
};

// Copies the value, since CUPS returns a pointer into the destination. printerAddressFromTemplate
// depends on this: it frees the destination before it reads the URI.
std::optional<std::string> option(const cups_dest_t& dest, const char* name) {
    const char* value = cupsGetOption(name, dest.num_options, dest.options);
    if (!value)
        return std::nullopt;
    return std::string(value);
}

// Compares the whole scheme exactly, so "ipps" needs its own entry beside "ipp".
bool isNetworkScheme(std::string_view scheme) {
    constexpr std::array<std::string_view, 6> schemes{"ipp",   "ipps",   "http",
                                                      "https", "socket", "lpd"};
    for (const auto s : schemes)
        if (s == scheme)
            return true;
    return false;
}

// Whether the queue is not a remote one; absent when CUPS does not say.
std::optional<bool> isLocalQueue(const cups_dest_t& dest) {
    const auto type = option(dest, "printer-type");
    if (!type || type->empty())
        return std::nullopt;
    char* end = nullptr;
    const unsigned long bits = std::strtoul(type->c_str(), &end, 10);
    // The entire text must be a number: "4" passes, while "x" (no digit read) and "4x" (text left
    // over) count as unknown.
    if (end == type->c_str() || *end != '\0')
        return std::nullopt;
    // The value is a set of flags, so only the remote bit is tested. That bit is 2, hence a type
    // of 6 is remote and a type of 4 is local.
    return (bits & CUPS_PRINTER_REMOTE) == 0;
}

// A connection to the print server, closed with the object.
struct Connection {
    http_t* http;
    explicit Connection(http_t* h) : http(h) {}
    ~Connection() {
        if (http)
            httpClose(http);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
};

} // namespace

std::vector<std::string> FwlCUPSAccessUtility::destinationNames() {
    const Destinations destinations;
    std::vector<std::string> names;
    for (int i = 0; i < destinations.count; ++i) {
        const cups_dest_t& dest = destinations.dests[i];
        // The null check comes first because a std::string cannot be built from a null pointer.
        if (dest.name && !dest.instance)
            names.emplace_back(dest.name);
    }
    return names;
}

std::optional<std::string>
FwlCUPSAccessUtility::printerAddressFromTemplate(const std::string& queueName) {
    if (queueName.empty())
        return std::nullopt;
    // The null instance asks for the plain queue. The answer is one allocated destination, which
    // is why it is freed with a count of 1.
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queueName.c_str(), nullptr);
    if (!dest)
        return std::nullopt;
    const auto uri = option(*dest, "device-uri");
    cupsFreeDests(1, dest);
    if (!uri)
        return std::nullopt;
    std::array<char, 64> scheme{};
    std::array<char, 256> user{};
    std::array<char, 256> host{};
    std::array<char, 1024> resource{};
    int port = 0;
    // Errors, such as a part too long for its buffer, are below OK. Warnings, such as a missing
    // resource, are above it and still leave a usable host, so they are let through.
    if (httpSeparateURI(HTTP_URI_CODING_ALL, uri->c_str(), scheme.data(), scheme.size(),
                        user.data(), user.size(), host.data(), host.size(), &port, resource.data(),
                        resource.size()) < HTTP_URI_STATUS_OK)
        return std::nullopt;
    if (!isNetworkScheme(scheme.data()) || host[0] == '\0')
        return std::nullopt;
    return std::string(host.data());
}

std::unique_ptr<FwlQueuePPD>
FwlCUPSAccessUtility::CAU_CreatePPDFileNameWithQueueName(const std::string& queueName) {
    // Below system version 10.5 the PPD came from the print job template; CUPS serves every
    // version here.
    return FwlQueuePPD::copyWithQueueName(queueName);
}

std::optional<platform::Dictionary>
FwlCUPSAccessUtility::CAU_PPDInfoWithQueueName(const std::string& queueName) {
    const auto ppd = CAU_CreatePPDFileNameWithQueueName(queueName);
    if (!ppd)
        return std::nullopt;
    const auto product = ppd->attribute(kProductAttribute);
    const auto market = ppd->attribute(kMarketAttribute);
    if (!product || !market)
        return std::nullopt;
    platform::Dictionary info;
    info.emplace(kDeviceIDKey, FwlPrinterIdentity::deviceIDFromProductKey(*product));
    info.emplace(kMarketKey, *market);
    return info;
}

std::vector<platform::Dictionary> FwlCUPSAccessUtility::registrationPrinterList() {
    std::vector<platform::Dictionary> printers;
    const Destinations destinations;
    for (int i = 0; i < destinations.count; ++i) {
        const cups_dest_t& dest = destinations.dests[i];
        if (!dest.name || dest.instance)
            continue;
        const auto local = isLocalQueue(dest);
        // An unknown type is treated like a remote one, so a queue without a readable printer-type
        // is left out too.
        if (!local || !*local)
            continue;
        const auto makeAndModel = option(dest, "printer-make-and-model");
        const auto displayName = option(dest, "printer-info");
        if (!makeAndModel || !displayName || !FwlPrinterIdentity::containsMakerName(*makeAndModel))
            continue;
        const auto info = CAU_PPDInfoWithQueueName(dest.name);
        if (!info)
            continue;
        // Starts with the two PPD values and adds three from CUPS, so each listed dictionary has
        // five keys.
        platform::Dictionary printer = *info;
        printer[std::string(kQueueNameKey)] = std::string(dest.name);
        printer[std::string(kPrinterTypeKey)] = *makeAndModel;
        printer[std::string(kDisplayNameKey)] = *displayName;
        printers.push_back(std::move(printer));
    }
    return printers;
}

std::optional<platform::Date>
FwlCUPSAccessUtility::lastPrintDateWithQueueName(const std::string& queueName) {
    if (queueName.empty())
        return std::nullopt;
    // CAU_CupsServerConnect: the server and port CUPS chose, with its encryption setting.
    const std::string server = cupsServer();
    // Accepts any address family and blocks for at most 30000 ms while connecting.
    const Connection connection(httpConnect2(server.c_str(), ippPort(), nullptr, AF_UNSPEC,
                                             cupsEncryption(), 1, 30000, nullptr));
    if (!connection.http)
        return std::nullopt;
    cups_job_t* jobs = nullptr;
    // The 1 limits the answer to the current user's jobs. On failure the count is negative, so the
    // loop is skipped and the result stays absent.
    const int count =
        cupsGetJobs2(connection.http, &jobs, queueName.c_str(), 1, CUPS_WHICHJOBS_ALL);
    std::optional<platform::Date> latest;
    for (int i = 0; i < count; ++i) {
        const cups_job_t& job = jobs[i];
        // Cancelled and aborted jobs pass this test and count if they have a completion time.
        if (job.state == IPP_JSTATE_PENDING || job.state == IPP_JSTATE_HELD ||
            job.state == IPP_JSTATE_PROCESSING)
            continue;
        // A stopped job has no completion time yet.
        if (job.completed_time <= 0)
            continue;
        const auto date =
            platform::Date::fromSecondsSince1970(static_cast<double>(job.completed_time));
        // Does not rely on the order of the jobs: completion times 100, 300 and 200 give 300.
        if (!latest || *latest < date)
            latest = date;
    }
    cupsFreeJobs(count, jobs);
    return latest;
}

} // namespace navigator
