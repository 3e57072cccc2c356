/*
 * Carries a resource through loading, reloading, unloading, saving and destruction. A load from a
 * file first unloads, then reads the bytes, chooses XML or binary by the fifth byte, checks that
 * the data names this class and lets the virtual reader do the rest; the reader's result becomes
 * the state. A reload repeats this from the stored path, or from a kept XML definition when there
 * is no path. Dependents are held by raw pointer, and their ownership decides whether an unload or
 * the destructor deletes them.
 */
#include "engine/core/resource.h"

#include "engine/core/binary_stream.h"
#include "engine/core/byte_stream.h"
#include "engine/core/keyed_xml.h"
#include "engine/core/log.h"
#include "engine/core/resource_manager.h"
#include "engine/core/regular_file.h"
#include "engine/core/resource_type_registry.h"

#include <algorithm>
#include <fstream>
#include <utility>

namespace tq {
namespace {

// The files being loaded on this thread, outermost first. A file that refers to itself,
// directly or through others, would load copies of itself without end (and, with two such
// references, in exponential time), so it is refused as soon as it comes round again; the
// depth bound keeps the stack safe from very long chains of distinct files.
class FileLoadChain {
public:
    // The search comes before the push, or the file would find itself. The push happens even for a
    // refused file, so that the pop in the destructor has its match. With 64 files already on the
    // chain, the next one is refused. Device and inode identify a file, so a second path to it is
    // recognised too.
    explicit FileLoadChain(const FileContents& contents) : file_{contents.device, contents.inode} {
        const auto& chain = files();
        refused_ = chain.size() >= kMaxDepth || std::find(chain.begin(), chain.end(), file_) != chain.end();
        files().push_back(file_);
    }
    ~FileLoadChain() { files().pop_back(); }
    FileLoadChain(const FileLoadChain&) = delete;
    FileLoadChain& operator=(const FileLoadChain&) = delete;

    bool refused() const { return refused_; }

private:
    using FileId = std::pair<uint64_t, uint64_t>;
    static constexpr size_t kMaxDepth = 64;

    // Each thread has its own chain, so two threads loading the same file at once are not taken
    // for a cycle.
    static std::vector<FileId>& files() {
        thread_local std::vector<FileId> chain;
        return chain;
    }

    FileId file_{};
    bool refused_ = false;
};

// States that an unload leaves alone: reload sets the requested state before loading, and the load
// begins with an unload that would otherwise reset it to NotLoaded.
bool keepsRequestedState(ResourceState state) {
    return state == ResourceState::LoadRequested || state == ResourceState::LoadDeferred;
}

// Removes in constant time without keeping the order: taking index 0 from A, B, C leaves C, B. The
// index must be in range, so the list cannot be empty.
void removeSwapLast(std::vector<Resource*>& list, size_t index) {
    list[index] = list.back();
    list.pop_back();
}

} // namespace

// Dependents are cloned, while the XML definition is shared. A null dependent, or one whose clone
// returns null as the base version does, is left out, so the copy may have fewer dependents than
// the source.
Resource::Resource(const Resource& other)
    : ownership_(other.ownership_),
      manager_(other.manager_),
      path_(other.path_),
      state_(other.state_),
      definition_(other.definition_) {
    for (const Resource* dependent : other.dependents_)
        if (Resource* copy = dependent ? dependent->clone() : nullptr)
            dependents_.push_back(copy);
}

Resource::~Resource() {
    // Each release drops one name; a deleted object must leave none behind in its manager.
    if (ResourceManager* const manager = manager_)
        while (manager->release(this)) {
        }
    // Deletes the dependents of every ownership but Manager, whereas an unload deletes only the
    // Transient and Parent ones.
    for (Resource* dependent : dependents_)
        if (dependent && dependent->ownership() != ResourceOwnership::Manager)
            delete dependent;
}

Resource* Resource::create() const { return nullptr; }

Resource* Resource::clone() const { return nullptr; }

ResourceState Resource::refuse(std::string_view why) {
    // The length is passed explicitly because a string_view need not end in a zero byte.
    logLine("Resource: refused %s: %.*s", path_.c_str(), static_cast<int>(why.size()), why.data());
    state_ = ResourceState::Refused;
    return state_;
}

// Gives a reader's bare Refused a log line; other results, NothingRead from the base readers
// included, are stored as they come.
ResourceState Resource::readerResult(ResourceState state) {
    if (state == ResourceState::Refused)
        return refuse("its contents do not read");
    state_ = state;
    return state_;
}

ResourceState Resource::loadFromXml(const tinyxml2::XMLElement* element, ResourceManager* manager) {
    if (!element)
        return refuse("no XML element");
    const char* rid = element->Attribute("rid");
    const std::string_view name = rid ? rid : "";
    TypeId id = manager ? manager->provider()->typeIdOf(name) : ResourceTypeRegistry::instance().typeIdOf(name);
    // A name the lookup does not know is taken as a spelled-out tag: "ABCDE" gives the tag of
    // "ABCD". A missing rid or a name under four characters keeps the id 0.
    if (id == 0 && name.size() > 3)
        id = makeTag(name.substr(0, 4));
    if (!isType(id))
        return refuse("the rid does not name this class");
    return readerResult(readXml(element, manager ? manager : manager_));
}

ResourceState Resource::loadFromStream(std::istream& in, ResourceManager* manager) {
    // The order read here, tag, zero byte, body, is the one saveToFile writes.
    TypeId tag = 0;
    if (!readValue(in, tag) || !isType(tag))
        return refuse("the type tag does not belong to this class");
    char zero = 1;
    if (!in.get(zero) || zero != 0)
        return refuse("the binary header lacks its zero byte");
    return readerResult(readStream(in, manager ? manager : manager_));
}

ResourceState Resource::loadFromFile(const std::string& path, ResourceManager* manager) {
    unload();
    path_ = path;
    FileContents contents;
    // A directory or an oversized file also ends as FileMissing here; the state does not tell
    // these cases apart.
    if (readRegularFile(path, contents) != FileReadStatus::Read) {
        state_ = ResourceState::FileMissing;
        return state_;
    }
    // Must live until this function returns, since files loaded by the reader on this thread look
    // for their own identity in the chain.
    const FileLoadChain chain(contents);
    if (chain.refused())
        return refuse("the file refers to itself, or files nest too deeply");
    // The XML document cache reads the same file: it takes these bytes.
    const FileHandOff handOff(path, contents);
    ResourceManager* chosen = managerOr(manager);
    // A binary file has its tag and a zero byte; XML text, plain or scrambled, has no zero there.
    if (contents.bytes.size() > 4 && contents.bytes[4] != 0)
        return loadXmlFile(chosen);
    // Files of four bytes or fewer come here as well, having no fifth byte to test, and the header
    // check then refuses them.
    ByteStream in(contents.bytes);
    return loadBinaryFile(in, chosen);
}

ResourceState Resource::loadXmlFile(ResourceManager* manager) {
    if (!manager) {
        // This document is destroyed on return, so a reader must not keep pointers into it;
        // keepDefinition makes a copy that lasts.
        tinyxml2::XMLDocument document;
        if (LoadFile(document, path_.c_str(), nullptr, 0) != tinyxml2::XML_SUCCESS || !document.RootElement())
            return refuse("the XML document cannot be read");
        return loadFromXml(document.RootElement(), nullptr);
    }
    const std::string& key = manager->xmlKey();
    const tinyxml2::XMLDocument* document =
        manager->getXmlDocument(path_, key.data(), key.size(), false, false);
    if (!document || !document->RootElement())
        return refuse("the XML document cannot be read");
    // Keeps the file's directory on the stack while the reader runs, so that relative references
    // in the file resolve against it.
    const ResourceManager::DirectoryScope directory(path_, true);
    return loadFromXml(document->RootElement(), manager);
}

ResourceState Resource::loadBinaryFile(std::istream& in, ResourceManager* manager) {
    const ResourceManager::DirectoryScope directory(path_, manager != nullptr);
    return loadFromStream(in, manager);
}

ResourceState Resource::reload(ResourceState requested, ResourceManager* manager) {
    state_ = requested;
    ResourceManager* chosen = managerOr(manager);
    if (path_.empty() && definition_)
        return reloadDefinition(chosen);
    // A copy, because loadFromFile takes its path by reference and changes this object, path_
    // included, while still using it.
    const std::string path = path_;
    const ResourceManager::DirectoryScope directory(path, chosen != nullptr);
    return loadFromFile(path, chosen);
}

// No directory is pushed: relative references resolve against the directory of whoever holds
// the definition, which is on the stack while it reloads its dependents.
ResourceState Resource::reloadDefinition(ResourceManager* manager) {
    // The reader may keep a new definition; this one must outlive the read.
    const std::shared_ptr<const tinyxml2::XMLDocument> definition = definition_;
    unload();
    return loadFromXml(definition->RootElement(), manager);
}

void Resource::keepDefinition(const tinyxml2::XMLElement* element) {
    auto copy = std::make_shared<tinyxml2::XMLDocument>();
    // The clone is allocated in the new document, which owns it, so the definition does not depend
    // on the lifetime of the source document. The element must not be null.
    copy->InsertEndChild(element->DeepClone(copy.get()));
    definition_ = std::move(copy);
}

void Resource::unload() {
    clear();
    releaseTransientDependents();
    if (!keepsRequestedState(state_))
        state_ = ResourceState::NotLoaded;
}

SaveStatus Resource::saveToStream(std::ostream& out, bool asXml, ResourceManager* manager) {
    return asXml ? writeXml(out, manager) : writeStream(out, manager);
}

SaveStatus Resource::saveToFile(const std::string& path, bool asXml, ResourceManager* manager) {
    std::ofstream out(path, asXml ? std::ios::out : std::ios::out | std::ios::binary);
    if (!out)
        return 2;
    // Only this function writes the binary header. Output of saveToStream alone lacks it, so
    // loadFromStream can read that only if the caller has put the tag and zero byte in front.
    if (!asXml) {
        writeValue(out, typeId());
        out.put(0);
    }
    return saveToStream(out, asXml, manager ? manager : manager_);
}

void Resource::release() {
    if (manager_)
        manager_->release(this);
}

void Resource::setOwnership(ResourceOwnership ownership) { ownership_ = ownership; }

ResourceOwnership Resource::ownership() const { return ownership_; }

bool Resource::isManaged() const { return manager_ != nullptr; }

bool Resource::isType(TypeId id) const { return id == typeId(); }

bool Resource::isKindOf(TypeId) const { return false; }

// Replaces whatever ownership the dependent had. Duplicates are not filtered out, so an object
// must be added only once: the destructor deletes entry by entry.
void Resource::addDependent(Resource* dependent, ResourceOwnership ownership) {
    if (!dependent)
        return;
    dependents_.push_back(dependent);
    dependent->setOwnership(ownership);
}

// A pointer that is not in the list is left alone even when destroy is set. With destroy false the
// object survives and is no longer deleted from here.
void Resource::removeDependent(Resource* dependent, bool destroy) {
    const auto found = std::find(dependents_.begin(), dependents_.end(), dependent);
    if (found == dependents_.end())
        return;
    if (destroy)
        delete dependent;
    removeSwapLast(dependents_, static_cast<size_t>(found - dependents_.begin()));
}

ResourceState Resource::readXml(const tinyxml2::XMLElement*, ResourceManager*) { return ResourceState::NothingRead; }

ResourceState Resource::readStream(std::istream&, ResourceManager*) { return ResourceState::NothingRead; }

void Resource::releaseTransientDependents() {
    // The index advances only past a kept entry, because a removal moves the last entry into the
    // same slot. With T, K, T, where T is transient, slot 0 is removed twice before K arrives
    // there and stays. Null entries count as transient and are dropped.
    for (size_t i = 0; i < dependents_.size();) {
        Resource* dependent = dependents_[i];
        const bool transient = !dependent || dependent->ownership() == ResourceOwnership::Transient ||
                               dependent->ownership() == ResourceOwnership::Parent;
        if (!transient) {
            ++i;
            continue;
        }
        delete dependent;
        removeSwapLast(dependents_, i);
    }
}

SaveStatus Resource::writeXml(std::ostream&, ResourceManager*) { return 0; }

// Writes nothing and returns 0, so a class that does not override it saves a binary file of just
// the header.
SaveStatus Resource::writeStream(std::ostream&, ResourceManager*) { return 0; }

} // namespace tq
