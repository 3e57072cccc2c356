#pragma once

#include "engine/core/matrix.h"
#include "engine/core/thread_annotations.h"
#include "engine/render/gl_vertex_array.h"
#include "engine/render/glyph_arena.h"
#include "engine/ui/ui_component.h"

namespace tq {

class TransformState;
class UIManager;

// The root of the interface's tree, owned by the UI manager. It fits the layout's unit square,
// stretched to the design aspect, into the view with bars on two sides, holds the one unit quad
// every drawable component draws, and tells the manager of every change below it so that the
// layer list, the focus grid and the hot-key list are rebuilt.
//
// Threads: adding and removing top-level components, and collecting the tree, hold its lock, so
// another thread (a loader) may add or remove screens while the game thread draws and picks. What
// such a change means for the manager is kept until the game thread's next rebuild. A component
// another thread removes stays allocated until the game thread has rebuilt its lists.
class UIMainContainer : public UIComponent {
    TQ_RESOURCE_CLASS(UIMainContainer)

    // Set by the owning manager; not owned.
    UIManager* manager = nullptr;
    Matrix4x4 projection;
    Matrix4x4 view;
    // The UI's projection and view; not owned.
    TransformState* transformState = nullptr;
    GLVertexArray quad;
    // The quad's array holds the interface's texts too: every draw of a frame reads one vertex
    // state (see GlyphArena).
    GlyphArena glyphs{quad};

    // The quad every drawable component draws, and the arena the texts draw from, while a root
    // exists; null otherwise.
    static GLVertexArray* sharedQuad();
    static GlyphArena* sharedGlyphs();

    UIMainContainer();
    ~UIMainContainer() override;

    void addChild(UIComponent* child) override;
    void removeChild(UIComponent* child) override;
    // Sets the projection and view and binds the quad for the components drawn after it.
    void draw() override;
    void collect(List& list, uint64_t mask) override;
    void collectAll(List& list) override;
    // Tells the manager; nothing is above the root.
    bool onChildEvent(int code, UIComponent* child) override;

    // The quad's array (four corners of a unit square about 0 at location 0, in the glyph
    // arena's first slot) and the view of a square window. Needs a current GL context.
    void initView();
    // Stretches the layout's unit square to the design aspect and centres it in a view of the
    // given aspect (both width over height), the projection spanning the whole view.
    void setAspect(float design, float viewAspect);
    // findInTree under the tree's lock.
    UIComponent* findInTreeLocked(UIComponent* c);
    // Whether the calling thread holds a root's lock: what a child event asks of the manager
    // then waits until it lets go.
    static bool lockHeldHere();

private:
    class TreeLock;
    void afterTreeChange();

    Mutex mutex_;
};

} // namespace tq
