#pragma once

#include "engine/core/resource.h"
#include "engine/core/resource_provider.h"
#include "engine/core/thread_annotations.h"

#include <tinyxml2.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tq {

// Creates resources from files, shares them by path, keeps aliases, resolves the references
// that XML files make to other resources and caches parsed XML documents.
//
// A reference is an element's "rid": "file://" and a path names a file shared by path (or, with
// the attribute "instance" or "instanced" true, a private copy for the element); any other rid
// names the class of a resource that the element itself defines, owned by the enclosing
// resource. Relative paths resolve against the calling thread's directory stack, which a
// resource pushes its own directory on while it loads.
//
// Every method may be called from any thread: the maps are guarded by one mutex, which is never
// held while a resource loads, so loading may call back into the manager. clear (and so the
// destructor) must run when no other thread uses the manager.
class ResourceManager {
public:
    // The manager of the process, published by the owner of the engine services; null when
    // there is none. Tests publish their own.
    static inline std::atomic<ResourceManager*> global{nullptr};

    ResourceManager();
    ~ResourceManager();
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

    // The key given to the keyed XML loader for every document this manager loads (bytes; may
    // hold zero bytes; empty for none). The main manager gets platformSettings().systemConfigKey.
    void setXmlKey(const void* bytes, size_t length);
    void setXmlKey(const std::string& key) { setXmlKey(key.data(), key.size()); }
    const std::string& xmlKey() const { return xmlKey_; }

    std::shared_ptr<ResourceProvider> provider() const { return provider_; }

    // The resource registered under the path, under the current directory plus the path, or
    // under the alias; loaded again unless ready or noLoad is set. Otherwise created from the
    // file (the one beside the file being loaded first, while one is: see the directory stack),
    // registered under the path that opened with the given ownership, and aliased.
    // Ownership Transient is never registered: each call makes a fresh object for the caller.
    // Two threads asking at once for the same new path both get the object registered first.
    Resource* get(const std::string& path, const std::string& alias = {}, bool noLoad = false,
                  ResourceOwnership ownership = ResourceOwnership::Manager) TQ_EXCLUDES(mutex_);
    // A fresh object loaded from the file (found as get would find it), registered under an id
    // of its own, never shared.
    Resource* createInstance(const std::string& path, bool delayed, ResourceOwnership ownership);
    // Registers an object made for the path elsewhere as createInstance registers its own: under
    // an id of its own (its address, then the path).
    void registerInstance(Resource* made, const std::string& path, ResourceOwnership ownership);
    // The resource an element refers to (see the class comment); null without an element or rid.
    Resource* resolveReference(const tinyxml2::XMLElement* element, const std::string& parentPath,
                               Resource* parent, bool delayed);
    // The element's own resource: with a parent, kept under an id made from the parent and the
    // element, so resolving the same element again returns (and re-reads) the same object. A
    // delayed definition keeps a copy of its element, which its first reload reads.
    Resource* createInlineInstance(const tinyxml2::XMLElement* element, const std::string& parentPath,
                                   Resource* parent, bool delayed);
    // A new, unregistered resource of the file's class (by its magic, the root's rid, or plain
    // XML); null when the file cannot be opened, is 3 bytes or shorter, or has no known class.
    Resource* createFromFile(const std::string& path, bool delayed);

    // Refused for null, ownership Transient, or an id already in entries or aliases.
    bool registerResource(Resource* resource, const std::string& id, ResourceOwnership ownership) TQ_EXCLUDES(mutex_);
    // Entries, then aliases, then linked entries.
    Resource* find(const std::string& id) const TQ_EXCLUDES(mutex_);
    bool contains(const std::string& id) const TQ_EXCLUDES(mutex_);
    bool findId(const Resource* resource, std::string& id) const TQ_EXCLUDES(mutex_);
    bool isKnown(const Resource* resource) const TQ_EXCLUDES(mutex_);
    // Drops one entries item naming the resource (ownership Manager becomes Caller) or its
    // linked item, and every alias naming it.
    bool release(Resource* resource) TQ_EXCLUDES(mutex_);
    bool rename(Resource* resource, const std::string& newId) TQ_EXCLUDES(mutex_);
    bool addAlias(Resource* resource, const std::string& alias) TQ_EXCLUDES(mutex_);
    // Makes the other manager's entries (and their aliases) visible here, never owned.
    void importEntries(const ResourceManager& other) TQ_EXCLUDES(mutex_);
    // Forgets every entry, deleting those it owns, and every cached document.
    void clear() TQ_EXCLUDES(mutex_);

    // The cached document of the path (exactly as passed); else the file loaded with the key,
    // and without it when that fails. Null when it cannot be read. With reload the file is read
    // again into a new document, which replaces the cached one; a failed reload forgets it.
    // Every document handed out by pointer stays valid until clearXmlDocuments (a replaced or
    // forgotten one too, so that no caller's pointer dangles); callers never free them.
    const tinyxml2::XMLDocument* getXmlDocument(const std::string& path, const void* key, size_t keyLength,
                                                bool force, bool reload) TQ_EXCLUDES(mutex_);
    // The same document, shared: it stays readable while the caller holds it, and a replaced or
    // forgotten one is freed with its last holder unless it was also handed out by pointer. For
    // files read again and again (a peer's copies), whose old documents would otherwise pile up.
    std::shared_ptr<const tinyxml2::XMLDocument> shareXmlDocument(const std::string& path, const void* key,
                                                                  size_t keyLength, bool force, bool reload)
        TQ_EXCLUDES(mutex_);
    // shareXmlDocument with the manager's own key, neither forced nor read again.
    std::shared_ptr<const tinyxml2::XMLDocument> shareXmlDocument(const std::string& path) TQ_EXCLUDES(mutex_) {
        return shareXmlDocument(path, xmlKey_.data(), xmlKey_.size(), false, false);
    }
    void clearXmlDocuments() TQ_EXCLUDES(mutex_);
    // Documents cached by path, and replaced or forgotten ones kept for their pointer holders.
    size_t xmlDocumentCount() const TQ_EXCLUDES(mutex_);
    size_t retiredXmlDocumentCount() const TQ_EXCLUDES(mutex_);

    // The calling thread's directory stack; every thread starts with one empty entry, which is
    // never popped.
    static void pushDirectory(const std::string& path);
    static std::string popDirectory();
    static std::string currentDirectory();

    // Keeps the directory of a path pushed for the scope's life (nothing when inactive).
    class DirectoryScope {
    public:
        DirectoryScope(const std::string& path, bool active) : active_(active) {
            if (active_)
                pushDirectory(path);
        }
        ~DirectoryScope() {
            if (active_)
                popDirectory();
        }
        DirectoryScope(const DirectoryScope&) = delete;
        DirectoryScope& operator=(const DirectoryScope&) = delete;

    private:
        bool active_;
    };

    // resolveReference, kept only when the result is a T.
    template <class T>
    T* resolveReferenceAs(const tinyxml2::XMLElement* element, const std::string& parentPath, Resource* parent) {
        return resourceCast<T>(resolveReference(element, parentPath, parent, false));
    }

private:
    // What an id names here: a resource of this manager (an entry, or an alias of one) and, apart
    // from it, an entry of another manager made visible here (importEntries), which an own entry
    // or alias of the same id hides. One map for the three kinds, so that a lookup or a
    // registration is one search.
    struct Names {
        Resource* own = nullptr;
        bool alias = false;
        Resource* linked = nullptr;
    };
    using NameMap = std::unordered_map<std::string, Names>;
    using Name = NameMap::value_type;
    enum class NameKind { Entry, Alias, Linked };
    // The names that hold one resource, each kind in the order the names were given, so that
    // finding a resource's names never scans the map. A map's items stay where they are while
    // the map grows, so the pointers hold until their name is dropped.
    struct Holders {
        std::vector<Name*> entries;
        std::vector<Name*> aliases;
        std::vector<Name*> linked;
    };

    static std::string threadPath(const std::string& path);
    Resource* findLocked(const std::string& id) const TQ_REQUIRES(mutex_);
    std::string chooseInstanceFile(const std::string& path) const;
    std::string classNameOfFile(const std::string& path, std::string_view bytes);
    // The path's file or (when it differs) the thread path's, the thread path first while a
    // directory is on the stack; `opened` says which.
    Resource* createFromPathOrThreadPath(const std::string& path, const std::string& fromThread, bool delayed,
                                         std::string& opened);
    bool registerLocked(Resource* resource, const std::string& id, ResourceOwnership ownership) TQ_REQUIRES(mutex_);
    Resource* registerOrShare(Resource* made, const std::string& id, ResourceOwnership ownership);
    Resource* inlineUnderParent(const tinyxml2::XMLElement* element, const std::string& parentPath,
                                Resource* parent, bool delayed);
    Resource* inlineWithoutParent(const tinyxml2::XMLElement* element, const std::string& parentPath,
                                  bool delayed);
    Resource* readInline(Resource* resource, const tinyxml2::XMLElement* element, const std::string& parentPath,
                         bool delayed);
    // Removes every alias naming the resource.
    void forgetResource(const Resource* resource) TQ_REQUIRES(mutex_);
    // Gives the name (whose slot of the kind is empty) to the resource, or takes it back, and
    // drops a name that nothing holds any more.
    void holdName(Name& name, Resource* resource, NameKind kind) TQ_REQUIRES(mutex_);
    void unholdName(Name& name, NameKind kind) TQ_REQUIRES(mutex_);
    void dropIfUnused(Name& name) TQ_REQUIRES(mutex_);
    // The resource's names; null when it has none.
    Holders* holdersOf(const Resource* resource) TQ_REQUIRES(mutex_);
    const Holders* holdersOf(const Resource* resource) const TQ_REQUIRES(mutex_);
    bool knownLocked(const Resource* resource) const TQ_REQUIRES(mutex_);
    void linkImported(Resource* resource, const std::vector<std::string>& ids,
                      const std::vector<std::string>& aliases) TQ_REQUIRES(mutex_);
    static std::unique_ptr<tinyxml2::XMLDocument> readDocument(const std::string& path, const void* key,
                                                               size_t keyLength, bool force);
    // A document handed out by pointer may be read for as long as the manager keeps its
    // documents, so it is never freed before clearXmlDocuments.
    enum class DocumentHolder : bool { Shared, Pointer };
    struct CachedDocument {
        std::shared_ptr<tinyxml2::XMLDocument> document;
        DocumentHolder holder = DocumentHolder::Shared;
    };
    std::shared_ptr<tinyxml2::XMLDocument> fetchDocument(const std::string& path, const void* key, size_t keyLength,
                                                         bool force, bool reload, DocumentHolder holder)
        TQ_EXCLUDES(mutex_);
    // Takes the cached document out of the map, keeping it when a pointer to it was handed out.
    void retireDocument(std::unordered_map<std::string, CachedDocument>::iterator cached) TQ_REQUIRES(mutex_);

    mutable Mutex mutex_;
    NameMap names_ TQ_GUARDED_BY(mutex_);
    std::unordered_map<const Resource*, Holders> holders_ TQ_GUARDED_BY(mutex_);
    std::unordered_map<std::string, CachedDocument> documents_ TQ_GUARDED_BY(mutex_);
    // Documents handed out by pointer and then replaced or forgotten by a reload, kept until
    // clearXmlDocuments for the callers that may still read them.
    std::vector<std::shared_ptr<tinyxml2::XMLDocument>> retiredDocuments_ TQ_GUARDED_BY(mutex_);
    // Set once at start-up, before other threads load through the manager.
    std::string xmlKey_;
    std::shared_ptr<ResourceProvider> provider_;
};

} // namespace tq
