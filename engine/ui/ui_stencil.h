#pragma once

#include <epoxy/gl.h>

// The stencil clipping of containers and frames: shapes written as 1 into a cleared stencil
// without touching the colours, then drawing only where the shapes are. Every clip clears the
// stencil first, so clips never nest.
namespace tq::ui_stencil {

// What is drawn next writes 1 into the cleared stencil and no colour.
inline void beginShapes() {
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glEnable(GL_STENCIL_TEST);
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    glStencilFunc(GL_ALWAYS, 1, 0xFFFFFFFF);
    glStencilOp(GL_ZERO, GL_ZERO, GL_REPLACE);
}

// What is drawn next shows only inside the shapes; the stencil stays as it is.
inline void beginClipped() {
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilFunc(GL_EQUAL, 1, 0xFFFFFFFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

} // namespace tq::ui_stencil
