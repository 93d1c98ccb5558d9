#include "client/document/MyDocument.h"

#include "client/document/DocumentOpenDelegate.h"
#include "core/store/TextCompare.h"
#include "core/store/VantleModel.h"
#include "core/textutil/HvStringUtils.h"
#include "platform/DebugLog.h"

MyDocument::MyDocument(const platform::ProcessInfo& process)
    : MyDocument(DocumentServices::standard(process)) {}

MyDocument::MyDocument(DocumentServices services)
    : store::PersistentDocument(store::vantleModel()), mServices(std::move(services)) {
    store::registerVantleFetchRequests(managedObjectContext());
    // The flags come first: the channel service client reads useTestServer when it is made.
    readFlags(mServices.process);
    myChannelMgr = std::make_unique<ChannelMgr>(*this, *mServices.caller, *mServices.facts,
                                                mServices.endpoints);
    myPrefs = std::make_unique<store::DocPrefs>(managedObjectContext());
    myPrefs->addObserver("show_previously_read", [this](const store::KeyChange& change) {
        showPreviouslyReadChanged(change.newValue);
    });
}

MyDocument::~MyDocument() = default;

void MyDocument::readFlags(const platform::ProcessInfo& process) {
    const auto& arguments = process.arguments();
    // The program path comes first and is never a flag.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (store::equalsIgnoringCase(argument, "-s")) {
            mQuitIfNoNewMessages = true;
            DebugLog("Set quitIfNoNewMessages to TRUE");
        } else if (store::equalsIgnoringCase(argument, "-a")) {
            mAutoStop = true;
            DebugLog("Set autoStop to TRUE");
        } else if (store::equalsIgnoringCase(argument, "-wwwtest")) {
            mUseTestServer = true;
            DebugLog("Using wwwtest server with debug flag");
        }
    }
}

std::string MyDocument::userUuid() {
    const platform::Value stored = myPrefs->valueForKey("usid");
    if (const auto* text = stored.asString()) {
        return *text;
    }
    if (!stored.isNull()) {
        return stored.description();
    }
    std::string uuid = HvStringUtils::generateUuid();
    myPrefs->setValueForKey(platform::Value(uuid), "usid");
    return uuid;
}

std::pair<std::filesystem::path, std::filesystem::path>
MyDocument::debugStoreURLs(const std::filesystem::path& documentURL,
                           const std::filesystem::path& contentsURL) {
    if (contentsURL.filename() == "vantle.xml") {
        return {documentURL, contentsURL};
    }
    const auto replaceFirst = [](const std::filesystem::path& url) {
        std::string text = url.string();
        const auto at = text.find("vantle_debug.xml");
        if (at != std::string::npos) {
            text.replace(at, std::string_view("vantle_debug.xml").size(), "vantle.xml");
        }
        return std::filesystem::path(text);
    };
    return {replaceFirst(documentURL), replaceFirst(contentsURL)};
}

std::optional<store::StoreError> MyDocument::initForURL(const std::filesystem::path& documentURL,
                                                        const std::filesystem::path& contentsURL,
                                                        const std::string& typeName,
                                                        DocumentOpenDelegate* delegate) {
    const auto [document, contents] = debugStoreURLs(documentURL, contentsURL);
    if (auto failure = readFromURL(contents)) {
        return failure;
    }
    setFileURL(document);
    setFileType(typeName);
    if (delegate != nullptr) {
        delegate->finishOpenFile(*this, document);
    }
    return std::nullopt;
}
