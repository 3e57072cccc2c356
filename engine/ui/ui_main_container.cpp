/*
 * Guards the top of the component tree with a lock and fits the layout into the view. Changes to
 * the child list and the collecting walks run under the lock, and the manager is asked for a
 * rebuild after it is released. The latest root built is published through an atomic pointer, from
 * which other components get the shared quad and glyph arena.
 */
#include "engine/ui/ui_main_container.h"

#include "engine/core/resource_type_registry.h"
#include "engine/render/transform_state.h"
#include "engine/ui/ui_manager.h"

#include <epoxy/gl.h>

#include <atomic>

namespace tq {

TQ_REGISTER_RESOURCE(UIMainContainer);

namespace {

std::atomic<UIMainContainer*> publishedRoot{nullptr};
thread_local int rootLocksHeld = 0;

constexpr double kNear = -2000.0;
constexpr double kFar = 2000.0;

} // namespace

// The root's lock, marked as held by this thread while it lives.
class TQ_SCOPED_CAPABILITY UIMainContainer::TreeLock {
public:
    // The count rises once the mutex is held and falls in the destructor's body, before lock_
    // releases it. A thread therefore never sees itself as unlocked while it still might change
    // the tree, and the thread_local counter needs no synchronisation.
    explicit TreeLock(Mutex& mutex) TQ_ACQUIRE(mutex) : lock_(mutex) { ++rootLocksHeld; }
    ~TreeLock() TQ_RELEASE() { --rootLocksHeld; }
    TreeLock(const TreeLock&) = delete;
    TreeLock& operator=(const TreeLock&) = delete;

private:
    LockGuard lock_;
};

GLVertexArray* UIMainContainer::sharedQuad() {
    UIMainContainer* root = publishedRoot.load();
    return root ? &root->quad : nullptr;
}

GlyphArena* UIMainContainer::sharedGlyphs() {
    UIMainContainer* root = publishedRoot.load();
    return root ? &root->glyphs : nullptr;
}

bool UIMainContainer::lockHeldHere() { return rootLocksHeld > 0; }

UIMainContainer::UIMainContainer() {
    interaction = 0;
    publishedRoot.store(this);
}

UIMainContainer::~UIMainContainer() {
    UIMainContainer* mine = this;
    // Withdraws the pointer only if it is still this root, so that destroying an old root does not
    // hide a newer one. It comes before clear, so the shared getters stop handing out this root's
    // members first.
    publishedRoot.compare_exchange_strong(mine, nullptr);
    TreeLock lock(mutex_);
    clear();
}

void UIMainContainer::addChild(UIComponent* child) {
    {
        TreeLock lock(mutex_);
        UIComponent::addChild(child);
    }
    // Called outside the inner scope, so the lock is free again when the manager is asked for the
    // rebuild.
    afterTreeChange();
}

void UIMainContainer::removeChild(UIComponent* child) {
    {
        TreeLock lock(mutex_);
        UIComponent::removeChild(child);
    }
    afterTreeChange();
}

void UIMainContainer::afterTreeChange() {
    if (manager)
        manager->requestLayerRebuild();
    else
        hitCacheVersion = 0;
}

void UIMainContainer::draw() {
    if (transformState) {
        transformState->setProjection(projection, true);
        transformState->setView(view, true);
    }
    // Components such as UIFrame issue their draw calls without binding an array and depend on
    // this one.
    glBindVertexArray(quad.vao());
}

void UIMainContainer::collect(List& list, uint64_t mask) {
    TreeLock lock(mutex_);
    UIComponent::collect(list, mask);
}

void UIMainContainer::collectAll(List& list) {
    {
        TreeLock lock(mutex_);
        UIComponent::collectAll(list);
    }
    // Records which version of the root's world transform the collected tree belongs to.
    hitCacheVersion = localTransform.world().version;
}

bool UIMainContainer::onChildEvent(int code, UIComponent* child) {
    if (manager)
        manager->onRootChildEvent(code, child);
    return false;
}

void UIMainContainer::initView() {
    glyphs.reset();
    projection = Matrix4x4::orthographic(0, 1, 0, 1, kNear, kFar);
    setAspect(1, 1);
}

// Both aspects must be above zero. Design 1.6 in a view of 2.0 keeps height 1, scales x to 1.6 and
// shifts by 0.2, leaving bars left and right.
void UIMainContainer::setAspect(float design, float viewAspect) {
    invalidateHitCache();
    localTransform.scale.z = 1;
    if (viewAspect >= design) {
        localTransform.scale.x = design;
        localTransform.scale.y = 1;
        localTransform.position = {(viewAspect - design) * 0.5f, 0, 0};
        projection = Matrix4x4::orthographic(0, viewAspect, 0, 1, kNear, kFar);
    } else {
        // In a view narrower than the design the width stays 1: design 1.6 in a view of 1.25 gives
        // a y scale of 0.625 in a height of 0.8, with bars of 0.0875 below and above.
        localTransform.scale.x = 1;
        localTransform.scale.y = 1 / design;
        localTransform.position = {0, (1 / viewAspect - 1 / design) * 0.5f, 0};
        projection = Matrix4x4::orthographic(0, 1, 0, 1 / viewAspect, kNear, kFar);
    }
    ++localTransform.version;
}

UIComponent* UIMainContainer::findInTreeLocked(UIComponent* c) {
    // The lock covers the search only, not what the caller does with the returned pointer.
    TreeLock lock(mutex_);
    return findInTree(c);
}

} // namespace tq
