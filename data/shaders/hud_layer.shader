<?xml version="1.0"?>
<!-- The HUD's icons from a layered atlas, with a cooldown sweep, a charge fill and mirroring. -->
<shader rid="GLShader">
    <source type="vertex" rid="file://hud.vert"/>
    <source type="fragment" rid="file://hud_layer.frag"/>
    <block location="0">TransformBlock</block>
</shader>
