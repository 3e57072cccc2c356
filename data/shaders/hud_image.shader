<?xml version="1.0"?>
<!-- The HUD's plain pictures, mirrored across on "xmirror". -->
<shader rid="GLShader">
    <source type="vertex" rid="file://hud.vert"/>
    <source type="fragment" rid="file://hud_image.frag"/>
    <block location="0">TransformBlock</block>
</shader>
