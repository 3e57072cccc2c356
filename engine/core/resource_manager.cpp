/*
 * Turns paths, names and XML references into resource objects and keeps track of which object goes
 * by which name. A request first looks in names_; on a miss, createFromFile picks the class by the
 * file's first four bytes or its root's rid and loads the object, which is then registered.
 * holders_ maps objects back to their names, so both tables must change together under mutex_,
 * which the methods ending in Locked and the helpers that hold and drop names expect to be held.
 * Files are read outside the lock, so two threads can make the same object, and the first one
 * registered wins.
 */
#include "engine/core/resource_manager.h"

#include "engine/core/keyed_xml.h"
#include "engine/core/log.h"
#include "engine/core/regular_file.h"
#include "engine/core/resource_path.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

namespace tq {
namespace {

// How far into a file the class detection looks for the root's rid.
constexpr int kRidScanLimit = 1000;

// The bottom entry is there from the start and popDirectory never removes it, so back() always has
// an element. Each thread has its own stack, so files loading on two threads do not see each
// other's directories.
thread_local std::deque<std::string> directoryStack{std::string()};

// Unique among live objects and stable for the object's life: its address.
std::string uniqueText(const void* object) {
    char text[2 + 16 + 1];
    std::snprintf(text, sizeof text, "%" PRIxPTR, reinterpret_cast<uintptr_t>(object));
    return text;
}

// A non-zero integer, or the word "true".
bool readsTrue(const char* value) {
    if (!value)
        return false;
    if (std::strcmp(value, "true") == 0)
        return true;
    char* end = nullptr;
    const long number = std::strtol(value, &end, 10);
    // Text that does not start with a number leaves end at value. "2x" is true, since trailing
    // text is not looked at, while "0", "yes" and "True" are false.
    return end != value && number != 0;
}

bool isBlank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The root element is 0; below it every node counts, in document order.
int positionInDocument(const tinyxml2::XMLElement* element) {
    // The document node is no element, so the climb stops at the root element. Example: a root
    // holding element a with a text inside, then element b, gives root 0, a 1, the text 2 and b 3;
    // comments count as well.
    const tinyxml2::XMLNode* root = element;
    while (root->Parent() && root->Parent()->ToElement())
        root = root->Parent();
    int position = 0;
    for (const tinyxml2::XMLNode* node = root; node;) {
        if (node == element)
            return position;
        ++position;
        if (node->FirstChild()) {
            node = node->FirstChild();
            continue;
        }
        while (node != root && !node->NextSibling())
            node = node->Parent();
        node = node == root ? nullptr : node->NextSibling();
    }
    return position;
}

// The text of a quoted value up to its closing quote (or the end of the bytes).
std::string readQuotedValue(std::string_view rest) { return std::string(rest.substr(0, rest.find('"'))); }

std::string_view ridOf(const tinyxml2::XMLElement* element) {
    const char* rid = element->Attribute("rid");
    return rid ? rid : "";
}

} // namespace

ResourceManager::ResourceManager() : provider_(std::make_shared<ResourceProvider>()) {}

ResourceManager::~ResourceManager() { clear(); }

void ResourceManager::setXmlKey(const void* bytes, size_t length) {
    xmlKey_.assign(static_cast<const char*>(bytes), bytes ? length : 0);
}

void ResourceManager::pushDirectory(const std::string& path) {
    directoryStack.push_back(normalizePath(directoryOfPath(path)));
}

std::string ResourceManager::popDirectory() {
    std::string top = directoryStack.back();
    if (directoryStack.size() > 1)
        directoryStack.pop_back();
    return top;
}

std::string ResourceManager::currentDirectory() { return directoryStack.back(); }

std::string ResourceManager::threadPath(const std::string& path) { return normalizePath(currentDirectory() + path); }

Resource* ResourceManager::get(const std::string& path, const std::string& alias, bool noLoad,
                               ResourceOwnership ownership) {
    const std::string fromThread = threadPath(path);
    Resource* found = find(path);
    if (!found && fromThread != path)
        found = find(fromThread);
    if (!found && !alias.empty())
        found = find(alias);
    if (found) {
        // Any state but Loaded leads to a reload, so a file that was missing or refused is tried
        // again by each call that wants it loaded. The object is returned whatever the outcome,
        // and the caller has to check its state.
        if (found->state() != ResourceState::Loaded && !noLoad)
            found->reload(ResourceState::LoadRequested, this);
        return found;
    }
    std::string opened;
    Resource* made = createFromPathOrThreadPath(path, fromThread, noLoad, opened);
    if (!made)
        return nullptr;
    // made may be deleted in this call, so only shared is used afterwards. The id is the path that
    // really opened, which can be the thread path. A Transient object is not registered, and
    // addAlias then turns its alias down.
    Resource* shared = registerOrShare(made, opened, ownership);
    addAlias(shared, alias);
    return shared;
}

Resource* ResourceManager::createFromPathOrThreadPath(const std::string& path, const std::string& fromThread,
                                                      bool delayed, std::string& opened) {
    // The path as given wins over the file beside the loading one, as lookups by name do, so a
    // file's references resolve the same whether or not it was read before.
    opened = path;
    if (Resource* made = createFromFile(opened, delayed))
        return made;
    if (fromThread == path)
        return nullptr;
    opened = fromThread;
    return createFromFile(opened, delayed);
}

Resource* ResourceManager::registerOrShare(Resource* made, const std::string& id, ResourceOwnership ownership) {
    if (ownership == ResourceOwnership::Transient)
        return made;
    Resource* existing = nullptr;
    {
        // Registering and looking up the winner happen under one lock; otherwise the winner could
        // be released in between and the lookup come back empty.
        LockGuard lock(mutex_);
        if (registerLocked(made, id, ownership))
            return made;
        existing = findLocked(id);
    }
    // Another thread loaded the same file meanwhile: share its object, drop ours.
    delete made;
    return existing;
}

std::string ResourceManager::chooseInstanceFile(const std::string& path) const {
    if (const Resource* known = find(path))
        return known->getPath();
    if (const Resource* known = find(threadPath(path)))
        return known->getPath();
    return {};
}

// Unlike get, this makes a new object on each call; a resource already known under the path only
// tells which file to open.
Resource* ResourceManager::createInstance(const std::string& path, bool delayed, ResourceOwnership ownership) {
    const std::string known = chooseInstanceFile(path);
    std::string opened;
    Resource* made = known.empty() ? createFromPathOrThreadPath(path, threadPath(path), delayed, opened)
                                   : createFromFile(known, delayed);
    if (made)
        registerInstance(made, path, ownership);
    return made;
}

void ResourceManager::registerInstance(Resource* made, const std::string& path, ResourceOwnership ownership) {
    // The address in front keeps two instances of one file apart, and keeps a plain lookup of the
    // path from finding them, as in 7f10a0@data/a.xml.
    registerResource(made, uniqueText(made) + "@" + path, ownership);
}

Resource* ResourceManager::resolveReference(const tinyxml2::XMLElement* element, const std::string& parentPath,
                                            Resource* parent, bool delayed) {
    if (!element || !element->Attribute("rid"))
        return nullptr;
    // The instance test comes first because a file reference would otherwise go to get and be
    // shared. A rid that is no file reference is taken as a class name and gives an inline object
    // either way.
    if (readsTrue(element->Attribute("instance")) || readsTrue(element->Attribute("instanced")))
        return createInlineInstance(element, parentPath, parent, delayed);
    const std::string_view rid = ridOf(element);
    if (const auto file = filePathOfReference(rid))
        return get(std::string(*file), {}, delayed, ResourceOwnership::Manager);
    if (!rid.empty())
        return createInlineInstance(element, parentPath, parent, delayed);
    return nullptr;
}

Resource* ResourceManager::createInlineInstance(const tinyxml2::XMLElement* element, const std::string& parentPath,
                                                Resource* parent, bool delayed) {
    if (!element)
        return nullptr;
    return parent ? inlineUnderParent(element, parentPath, parent, delayed)
                  : inlineWithoutParent(element, parentPath, delayed);
}

// The parent's path is set only for the time of the read, and the callers empty it afterwards. A
// delayed resource keeps a copy of its element, because without a path of its own a later reload
// has only that to read.
Resource* ResourceManager::readInline(Resource* resource, const tinyxml2::XMLElement* element,
                                      const std::string& parentPath, bool delayed) {
    resource->setPath(parentPath);
    if (delayed) {
        resource->setState(ResourceState::NotLoaded);
        resource->keepDefinition(element);
    } else {
        resource->loadFromXml(element, this);
    }
    return resource;
}

Resource* ResourceManager::inlineUnderParent(const tinyxml2::XMLElement* element, const std::string& parentPath,
                                             Resource* parent, bool delayed) {
    const std::string rid(ridOf(element));
    // The id names the element's place and the parent object, as in
    // data/ui.xml@font#3@Font@7f10a0. The same parent reading the same element again thus finds
    // the object made before, while another instance of the parent gets its own.
    const std::string id = parentPath + "@" + element->Name() + "#" + std::to_string(positionInDocument(element)) +
                           "@" + rid + "@" + uniqueText(parent);
    if (const auto reference = filePathOfReference(rid)) {
        const std::string file(*reference);
        if (Resource* existing = find(id)) {
            // Read again from the file it was made from, which may have been found through
            // the directory stack of the first resolution.
            const std::string path = existing->getPath();
            if (delayed)
                existing->setState(ResourceState::NotLoaded);
            else
                existing->loadFromFile(path.empty() ? file : path, this);
            return existing;
        }
        Resource* made = createInstance(file, delayed, ResourceOwnership::Manager);
        if (!made)
            return nullptr;
        // createInstance enters the object under an id built from its address; the next resolution
        // looks for the id built above, so the entry has to move there. Ownership then passes from
        // the manager to the parent, and clear leaves the object to it.
        rename(made, id);
        parent->addDependent(made, ResourceOwnership::Parent);
        return made;
    }
    if (rid.empty())
        return nullptr;
    Resource* resource = find(id);
    const bool made = !resource;
    if (made)
        resource = provider_->createByName(rid);
    if (!resource)
        return nullptr;
    readInline(resource, element, parentPath, delayed);
    // For a resource already entered here under this id, registering fails and it is not added to
    // the parent a second time. A new one goes to the parent even when registering fails, so that
    // it has an owner.
    if (registerResource(resource, id, ResourceOwnership::Parent) || made)
        parent->addDependent(resource, ResourceOwnership::Parent);
    resource->setPath({});
    return resource;
}

Resource* ResourceManager::inlineWithoutParent(const tinyxml2::XMLElement* element, const std::string& parentPath,
                                               bool delayed) {
    const std::string rid(ridOf(element));
    if (const auto file = filePathOfReference(rid))
        return createInstance(std::string(*file), false, ResourceOwnership::Manager);
    Resource* resource = rid.empty() ? nullptr : provider_->createByName(rid);
    if (!resource)
        return nullptr;
    readInline(resource, element, parentPath, delayed);
    registerResource(resource, uniqueText(resource) + "@" + parentPath, ResourceOwnership::Manager);
    resource->setPath({});
    return resource;
}

Resource* ResourceManager::createFromFile(const std::string& path, bool delayed) {
    FileContents contents;
    if (readRegularFile(path, contents) != FileReadStatus::Read || contents.bytes.size() < 4)
        return nullptr;
    uint32_t magic = 0;
    std::memcpy(&magic, contents.bytes.data(), sizeof magic);
    Resource* made = provider_->createForMagic(magic);
    if (!made) {
        const std::string name = classNameOfFile(path, contents.bytes);
        made = provider_->createByName(name);
        if (!made)
            logLine("ResourceManager: no resource class for %s (rid \"%s\")", path.c_str(), name.c_str());
    }
    if (!made)
        return nullptr;
    made->setPath(path);
    if (delayed) {
        made->setState(ResourceState::NotLoaded);
        return made;
    }
    // Named so that it lives until the function returns and thus spans loadFromFile; an unnamed
    // temporary would be destroyed before the load starts. A failed load still returns the object,
    // with the outcome in its state.
    const FileHandOff handOff(path, contents);
    made->loadFromFile(path, this);
    return made;
}

// The root's rid, found by a scan of the first characters so that the file is not parsed
// twice; plain XML without one is "XML"; anything else is parsed (a scrambled file) for it.
std::string ResourceManager::classNameOfFile(const std::string& path, std::string_view bytes) {
    char window[4] = {'_', '_', '_', '_'};
    const auto windowIs = [&window](const char* text) { return std::memcmp(window, text, 4) == 0; };
    bool sawXml = false;
    int taken = 0;
    for (size_t i = 0; i < bytes.size() && taken < kRidScanLimit; ++i) {
        const char c = bytes[i];
        // Blanks after the attribute name and after the equals sign are skipped without entering
        // the window of the last four characters. For rid = "Font" the window reads " rid", the
        // blank is passed over, the equals sign turns it into "rid=", the next blank is passed
        // over too, and the quote returns Font.
        if (!sawXml && windowIs("?xml")) {
            sawXml = true;
        } else if (isBlank(static_cast<unsigned char>(c)) && (windowIs(" rid") || windowIs("rid="))) {
            continue;
        } else if (c == '"' && windowIs("rid=")) {
            return readQuotedValue(bytes.substr(i + 1));
        }
        std::memmove(window, window + 1, 3);
        window[3] = c;
        ++taken;
    }
    if (sawXml)
        return "XML";
    const tinyxml2::XMLDocument* document = getXmlDocument(path, xmlKey_.data(), xmlKey_.size(), false, false);
    if (!document)
        return {};
    const tinyxml2::XMLElement* root = document->RootElement();
    const char* rid = root ? root->Attribute("rid") : nullptr;
    return rid ? rid : "XML";
}

bool ResourceManager::registerResource(Resource* resource, const std::string& id, ResourceOwnership ownership) {
    LockGuard lock(mutex_);
    return registerLocked(resource, id, ownership);
}

bool ResourceManager::registerLocked(Resource* resource, const std::string& id, ResourceOwnership ownership) {
    if (!resource || ownership == ResourceOwnership::Transient)
        return false;
    // A name that only links to a resource can still be entered: findLocked prefers own, and the
    // link shows again once the entry goes. A name whose own slot is taken, by an entry or an
    // alias, is refused before the resource is touched.
    Name& name = *names_.try_emplace(id).first;
    if (name.second.own)
        return false;
    resource->manager_ = this;
    resource->setOwnership(ownership);
    holdName(name, resource, NameKind::Entry);
    return true;
}

Resource* ResourceManager::findLocked(const std::string& id) const {
    const auto found = names_.find(id);
    if (found == names_.end())
        return nullptr;
    return found->second.own ? found->second.own : found->second.linked;
}

Resource* ResourceManager::find(const std::string& id) const {
    LockGuard lock(mutex_);
    return findLocked(id);
}

bool ResourceManager::contains(const std::string& id) const { return find(id) != nullptr; }

ResourceManager::Holders* ResourceManager::holdersOf(const Resource* resource) {
    const auto found = holders_.find(resource);
    return found == holders_.end() ? nullptr : &found->second;
}

const ResourceManager::Holders* ResourceManager::holdersOf(const Resource* resource) const {
    const auto found = holders_.find(resource);
    return found == holders_.end() ? nullptr : &found->second;
}

// Writes both directions, the name's slot and the resource's list. Callers check first that the
// slot is free; overwriting it would leave the old holder's list pointing at a name that is no
// longer its own.
void ResourceManager::holdName(Name& name, Resource* resource, NameKind kind) {
    Holders& holders = holders_[resource];
    if (kind == NameKind::Linked) {
        name.second.linked = resource;
        holders.linked.push_back(&name);
        return;
    }
    name.second.own = resource;
    name.second.alias = kind == NameKind::Alias;
    (kind == NameKind::Alias ? holders.aliases : holders.entries).push_back(&name);
}

// Undoes holdName and expects the name to be held in the given kind, as neither lookup is checked.
// The name and the resource's holders may both be erased on return, so references to them must not
// be used afterwards.
void ResourceManager::unholdName(Name& name, NameKind kind) {
    Resource* const resource = kind == NameKind::Linked ? name.second.linked : name.second.own;
    const auto held = holders_.find(resource);
    Holders& holders = held->second;
    std::vector<Name*>& list = kind == NameKind::Linked ? holders.linked
                               : kind == NameKind::Alias ? holders.aliases
                                                         : holders.entries;
    list.erase(std::find(list.begin(), list.end(), &name));
    if (holders.entries.empty() && holders.aliases.empty() && holders.linked.empty())
        holders_.erase(held);
    if (kind == NameKind::Linked)
        name.second.linked = nullptr;
    else
        name.second = {nullptr, false, name.second.linked};
    dropIfUnused(name);
}

void ResourceManager::dropIfUnused(Name& name) {
    if (!name.second.own && !name.second.linked)
        names_.erase(names_.find(name.first));
}

// The first name given is the one reported, so that a resource under several names is always
// known by the same one (a mesh's shared arrays are registered under it).
bool ResourceManager::findId(const Resource* resource, std::string& id) const {
    LockGuard lock(mutex_);
    const Holders* holders = holdersOf(resource);
    if (!holders || holders->entries.empty())
        return false;
    id = holders->entries.front()->first;
    return true;
}

bool ResourceManager::isKnown(const Resource* resource) const {
    LockGuard lock(mutex_);
    return knownLocked(resource);
}

bool ResourceManager::knownLocked(const Resource* resource) const {
    const Holders* holders = holdersOf(resource);
    // An alias alone does not make a resource known; it only goes along with an entry or a link.
    return holders && (!holders->entries.empty() || !holders->linked.empty());
}

void ResourceManager::forgetResource(const Resource* resource) {
    Holders* holders = holdersOf(resource);
    // Dropping the last alias may drop the holders themselves.
    while (holders && !holders->aliases.empty()) {
        unholdName(*holders->aliases.back(), NameKind::Alias);
        holders = holdersOf(resource);
    }
}

bool ResourceManager::release(Resource* resource) {
    LockGuard lock(mutex_);
    const Holders* holders = holdersOf(resource);
    if (!holders || (holders->entries.empty() && holders->linked.empty()))
        return false;
    // A resource with links but no entries came from another manager through importEntries, so its
    // manager and ownership stay as they are.
    if (holders->entries.empty()) {
        unholdName(*holders->linked.front(), NameKind::Linked);
        forgetResource(resource);
        return true;
    }
    if (resource->manager_ == this) {
        resource->manager_ = nullptr;
        // Only ownership Manager goes back to the caller; a resource owned by its parent stays
        // that way, so the parent still deletes it.
        if (resource->ownership() == ResourceOwnership::Manager)
            resource->setOwnership(ResourceOwnership::Caller);
    }
    unholdName(*holders->entries.front(), NameKind::Entry);
    forgetResource(resource);
    return true;
}

// The new name takes the old one's place among the resource's entries.
bool ResourceManager::rename(Resource* resource, const std::string& newId) {
    LockGuard lock(mutex_);
    Holders* holders = holdersOf(resource);
    const auto target = names_.find(newId);
    if (!holders || holders->entries.empty() || (target != names_.end() && target->second.own))
        return false;
    // The list slot is exchanged in place. Going through unholdName instead could leave the lists
    // empty for a moment and erase the holders that this code still points to.
    Name& renamed = *names_.try_emplace(newId).first;
    renamed.second.own = resource;
    renamed.second.alias = false;
    Name* const old = std::exchange(holders->entries.front(), &renamed);
    old->second.own = nullptr;
    dropIfUnused(*old);
    return true;
}

bool ResourceManager::addAlias(Resource* resource, const std::string& alias) {
    if (!resource || alias.empty())
        return false;
    LockGuard lock(mutex_);
    const auto taken = names_.find(alias);
    // An alias uses the same slot as an entry, so a taken name is refused rather than redirected.
    if ((taken != names_.end() && taken->second.own) || !knownLocked(resource))
        return false;
    holdName(*names_.try_emplace(alias).first, resource, NameKind::Alias);
    return true;
}

namespace {

// Another manager's resource with the ids it is an entry under and its aliases there.
struct ImportedNames {
    Resource* resource = nullptr;
    std::vector<std::string> ids;
    std::vector<std::string> aliases;
};

} // namespace

void ResourceManager::importEntries(const ResourceManager& other) {
    if (&other == this)
        return;
    // The names are copied out under the other manager's lock and linked under this one's
    // afterwards. The two locks are not held together here, so two managers importing from each
    // other do not wait for one another.
    std::vector<ImportedNames> theirs;
    {
        LockGuard lock(other.mutex_);
        theirs.reserve(other.holders_.size());
        for (const auto& [resource, holders] : other.holders_) {
            if (holders.entries.empty())
                continue;
            ImportedNames& imported = theirs.emplace_back();
            imported.resource = holders.entries.front()->second.own;
            for (const Name* name : holders.entries)
                imported.ids.push_back(name->first);
            for (const Name* name : holders.aliases)
                imported.aliases.push_back(name->first);
        }
    }
    LockGuard lock(mutex_);
    for (const ImportedNames& imported : theirs)
        linkImported(imported.resource, imported.ids, imported.aliases);
}

// The resource is linked under each of its ids that nothing here names yet; its aliases come
// along, where no resource of this manager holds the name, once one id is linked.
void ResourceManager::linkImported(Resource* resource, const std::vector<std::string>& ids,
                                   const std::vector<std::string>& aliases) {
    bool linked = false;
    for (const std::string& id : ids) {
        if (findLocked(id))
            continue;
        // A link leaves the resource's manager and ownership alone, so clearing this manager drops
        // the link without deleting the resource.
        holdName(*names_.try_emplace(id).first, resource, NameKind::Linked);
        linked = true;
    }
    if (!linked)
        return;
    for (const std::string& alias : aliases) {
        Name& name = *names_.try_emplace(alias).first;
        if (!name.second.own)
            holdName(name, resource, NameKind::Alias);
    }
}

void ResourceManager::clear() {
    clearXmlDocuments();
    NameMap taken;
    {
        LockGuard lock(mutex_);
        taken.swap(names_);
        holders_.clear();
    }
    // Detach everything first: deleting a resource deletes its dependents, which may be
    // entries too and must not be touched again.
    std::vector<Resource*> owned;
    for (const auto& [id, names] : taken) {
        Resource* resource = names.own;
        // Aliases and links are passed over. Once manager_ is null, a second entry of the same
        // resource is skipped as well, so owned holds no resource twice. Resources of another
        // ownership are only detached and left to their owner.
        if (!resource || names.alias || resource->manager_ != this)
            continue;
        resource->manager_ = nullptr;
        if (resource->ownership() == ResourceOwnership::Manager)
            owned.push_back(resource);
    }
    for (Resource* resource : owned) {
        // Ownership changes one resource at a time: those still waiting keep Manager, which tells
        // a parent's destructor not to delete them before this loop does.
        resource->setOwnership(ResourceOwnership::Caller);
        delete resource;
    }
}

std::unique_ptr<tinyxml2::XMLDocument> ResourceManager::readDocument(const std::string& path, const void* key,
                                                                    size_t keyLength, bool force) {
    FileContents contents;
    if (readRegularFile(path, contents) != FileReadStatus::Read)
        return nullptr;
    auto document = std::make_unique<tinyxml2::XMLDocument>();
    bool loaded = ParseBytes(*document, contents.bytes, key, keyLength, force) == tinyxml2::XML_SUCCESS;
    // Plain files open even when the manager has a key.
    if (!loaded && key && keyLength > 0)
        loaded = ParseBytes(*document, contents.bytes, nullptr, 0) == tinyxml2::XML_SUCCESS;
    return loaded ? std::move(document) : nullptr;
}

std::shared_ptr<tinyxml2::XMLDocument> ResourceManager::fetchDocument(const std::string& path, const void* key,
                                                                     size_t keyLength, bool force, bool reload,
                                                                     DocumentHolder holder) {
    // The cache goes by path alone; key and force matter only when the file is read. Once a
    // document has been handed out as a bare pointer its holder stays Pointer, and later shared
    // requests do not set it back.
    if (!reload) {
        LockGuard lock(mutex_);
        if (const auto found = documents_.find(path); found != documents_.end()) {
            if (holder == DocumentHolder::Pointer)
                found->second.holder = holder;
            return found->second.document;
        }
    }
    // Read without the lock, so that other threads can use the manager during file access. A
    // failure is not cached, and the next call tries again.
    std::shared_ptr<tinyxml2::XMLDocument> fresh = readDocument(path, key, keyLength, force);
    LockGuard lock(mutex_);
    // On reload the cached document goes even when the file could not be read, and the call then
    // returns null rather than old contents.
    if (const auto found = documents_.find(path); reload && found != documents_.end())
        retireDocument(found);
    if (!fresh)
        return nullptr;
    // Without reload, a document that another thread entered meanwhile wins; ours is freed.
    CachedDocument& cached = documents_.try_emplace(path, CachedDocument{std::move(fresh)}).first->second;
    if (holder == DocumentHolder::Pointer)
        cached.holder = holder;
    return cached.document;
}

void ResourceManager::retireDocument(std::unordered_map<std::string, CachedDocument>::iterator cached) {
    // Bare pointers given out earlier must stay valid, so such a document is kept until
    // clearXmlDocuments. One that was only shared lives on through its holders' shared_ptr.
    if (cached->second.holder == DocumentHolder::Pointer)
        retiredDocuments_.push_back(std::move(cached->second.document));
    documents_.erase(cached);
}

const tinyxml2::XMLDocument* ResourceManager::getXmlDocument(const std::string& path, const void* key,
                                                             size_t keyLength, bool force, bool reload) {
    // The temporary shared_ptr dies at the end of this statement; the pointer stays valid because
    // the cache, or after a reload the retired list, still holds the document.
    return fetchDocument(path, key, keyLength, force, reload, DocumentHolder::Pointer).get();
}

std::shared_ptr<const tinyxml2::XMLDocument> ResourceManager::shareXmlDocument(const std::string& path,
                                                                              const void* key, size_t keyLength,
                                                                              bool force, bool reload) {
    return fetchDocument(path, key, keyLength, force, reload, DocumentHolder::Shared);
}

void ResourceManager::clearXmlDocuments() {
    LockGuard lock(mutex_);
    // Pointers from getXmlDocument must not be used after this, while documents from
    // shareXmlDocument last as long as their holders keep them.
    documents_.clear();
    retiredDocuments_.clear();
}

size_t ResourceManager::xmlDocumentCount() const {
    LockGuard lock(mutex_);
    return documents_.size();
}

size_t ResourceManager::retiredXmlDocumentCount() const {
    LockGuard lock(mutex_);
    return retiredDocuments_.size();
}

} // namespace tq
