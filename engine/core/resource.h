#pragma once

#include "engine/core/name_id.h"

#include <tinyxml2.h>

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tq {

class ResourceManager;

// Who deletes a resource.
enum class ResourceOwnership : int32_t {
    Caller = 0,     // whoever created it; a parent deletes such a dependent when destroyed
    Manager = 1,    // the manager that caches it, on its clear; never a parent
    Transient = 2,  // never cached; its owner, or a parent on unload or destruction
    Parent = 3,     // the parent resource that declared it, on unload or destruction
};

// The outcome of the last load, which every load operation also returns. Only Loaded counts as
// ready.
enum class ResourceState : uint8_t {
    NothingRead = 0,  // the base readers', and a reader's that found nothing it builds from
    Loaded = 1,
    FileMissing = 2,
    Refused = 3,  // wrong tag or rid, bad binary header, unreadable XML, or a reader's parse error
    Incomplete = 4,  // read, but not ready: a program that does not build, an entity without a
                     // renderable, an area whose dependents are still to load
    NotLoaded = 5,
    LoadRequested = 6,  // survives unload, so readers see that a reload asked for them
    LoadDeferred = 7,   // the same, for loads that finish later
};

// Status of a save: 0 from the base writers, 2 when the file cannot be opened, otherwise what
// the class's writer returns.
using SaveStatus = int;

// Base of every loadable object. A resource is created empty (state NotLoaded) by its class's
// creator, is given a path, loads itself from an XML element, a binary stream or a file, may own
// further resources (its dependents), and can be unloaded, reloaded and saved.
//
// A class needs only its readers: declare it with TQ_RESOURCE_CLASS (or TQ_RESOURCE_CLASS_TAG
// for a literal four-character tag that also opens its binary files), register it with
// TQ_REGISTER_RESOURCE in its source file, and override clear and readXml and/or readStream
// (writeXml/writeStream to save; clone when it is copyable).
//
// The virtual operations keep this order; derived classes append theirs after them.
// A resource has no lock: it is loaded on the thread that asks for it.
class Resource {
public:
    Resource() = default;
    // Copies ownership, manager, state and path, and clones every dependent. The copy is not
    // registered with the manager.
    Resource(const Resource& other);
    Resource& operator=(const Resource&) = delete;

    virtual TypeId typeId() const = 0;
    // Leaves the manager and deletes every dependent not owned by a manager.
    virtual ~Resource();
    // A new default instance of the same class; null from the base.
    virtual Resource* create() const;
    // A new copy (through the copy constructor); null from the base.
    virtual Resource* clone() const;

    // Checks the element's "rid" against this class, then runs readXml.
    virtual ResourceState loadFromXml(const tinyxml2::XMLElement* element, ResourceManager* manager);
    // Checks the 5-byte header (tag, zero byte), then runs readStream on the body.
    virtual ResourceState loadFromStream(std::istream& in, ResourceManager* manager);
    // Unloads, keeps the path, and reads the file as binary (fifth byte zero, or shorter than
    // five bytes) or as XML (through the manager's document cache and key when there is one).
    virtual ResourceState loadFromFile(const std::string& path, ResourceManager* manager);
    // Loads the file of the path again with the requested state visible to the readers; a
    // resource without a path that keeps the element it was defined by reads that instead.
    virtual ResourceState reload(ResourceState requested, ResourceManager* manager);
    // clear, releaseTransientDependents, and back to NotLoaded unless a load was requested.
    virtual void unload();
    virtual SaveStatus saveToStream(std::ostream& out, bool asXml, ResourceManager* manager);
    // A binary file gets the 5-byte header before the body, so that it loads again.
    virtual SaveStatus saveToFile(const std::string& path, bool asXml, ResourceManager* manager);
    // Leaves the manager that caches it (which hands ownership Manager back as Caller).
    virtual void release();
    // Frees the loaded contents.
    virtual void clear() = 0;
    virtual void setOwnership(ResourceOwnership ownership);
    virtual ResourceOwnership ownership() const;
    virtual bool isManaged() const;
    // True for this class's type id; classes whose files may carry a second tag override it.
    virtual bool isType(TypeId id) const;
    // Family test ("LGHT", "ERI_", ...); false from the base.
    virtual bool isKindOf(TypeId id) const;
    // Null is ignored; the dependent takes the given ownership.
    virtual void addDependent(Resource* dependent, ResourceOwnership ownership);
    // Deletes it when asked; the order of the remaining dependents is not kept.
    virtual void removeDependent(Resource* dependent, bool destroy);
    // The class's XML reader; its result becomes the state. The base reads nothing (0).
    virtual ResourceState readXml(const tinyxml2::XMLElement* element, ResourceManager* manager);
    // The class's binary reader, given the stream just behind the 5-byte header. Counts and
    // lengths must be checked against what the stream holds (binary_stream.h). Base: 0.
    virtual ResourceState readStream(std::istream& in, ResourceManager* manager);
    // Deletes the dependents of ownership Transient and Parent.
    virtual void releaseTransientDependents();
    virtual SaveStatus writeXml(std::ostream& out, ResourceManager* manager);
    virtual SaveStatus writeStream(std::ostream& out, ResourceManager* manager);

    std::string getPath() const { return path_; }
    void setPath(std::string path) { path_ = std::move(path); }
    ResourceState state() const { return state_; }
    void setState(ResourceState state) { state_ = state; }
    ResourceManager* manager() const { return manager_; }
    const std::vector<Resource*>& dependents() const { return dependents_; }
    // Keeps a copy of the element that defines the resource inline, so that a reload reads it
    // again: an inline definition has no file of its own, and the document holding the element
    // may be gone by then.
    void keepDefinition(const tinyxml2::XMLElement* element);

protected:
    // For copies, which no manager keeps: forgets the manager without telling it.
    void forgetManager() { manager_ = nullptr; }

private:
    friend class ResourceManager;

    ResourceManager* managerOr(ResourceManager* fallback) const { return manager_ ? manager_ : fallback; }
    ResourceState refuse(std::string_view why);
    ResourceState readerResult(ResourceState state);
    ResourceState loadXmlFile(ResourceManager* manager);
    ResourceState loadBinaryFile(std::istream& in, ResourceManager* manager);
    ResourceState reloadDefinition(ResourceManager* manager);

    ResourceOwnership ownership_ = ResourceOwnership::Caller;
    ResourceManager* manager_ = nullptr;
    std::string path_;
    std::vector<Resource*> dependents_;
    ResourceState state_ = ResourceState::NotLoaded;
    std::shared_ptr<const tinyxml2::XMLDocument> definition_;
};

// The resource as a T when it is one (its type id is T's, or it answers T's family); null
// otherwise, and for null.
template <class T>
T* resourceCast(Resource* resource) {
    if (!resource || (resource->typeId() != T::kTypeId && !resource->isKindOf(T::kTypeId)))
        return nullptr;
    return dynamic_cast<T*>(resource);
}

template <class T>
const T* resourceCast(const Resource* resource) {
    return resourceCast<T>(const_cast<Resource*>(resource));
}

} // namespace tq

// Opens a resource class's body: its type name and id, typeId and create. The id is the hash of
// the class name (TypeId of "Font" for class Font). Leaves a public section open.
#define TQ_RESOURCE_CLASS(cls) TQ_RESOURCE_CLASS_ID_(cls, ::tq::hashTypeName(#cls))

// The same for a class whose id is a literal four-character tag ("ANIM"), which also opens its
// binary files.
#define TQ_RESOURCE_CLASS_TAG(cls, tag) TQ_RESOURCE_CLASS_ID_(cls, ::tq::makeTag(tag))

#define TQ_RESOURCE_CLASS_ID_(cls, id)                                   \
public:                                                                  \
    static constexpr std::string_view kTypeName = #cls;                  \
    static constexpr ::tq::TypeId kTypeId = id;                          \
    ::tq::TypeId typeId() const override { return kTypeId; }             \
    ::tq::Resource* create() const override { return new cls(); }
