<?xml version="1.0"?>
<!-- The interface's pictures taken from one layer of a layered texture (an icon atlas). -->
<shader rid="GLShader">
    <source type="vertex" rid="file://ui.vert"/>
    <source type="fragment" rid="file://ui_layer.frag"/>
    <block location="0">TransformBlock</block>
</shader>
