<?xml version="1.0"?>
<shader rid="GLShader">
    <source type="vertex" rid="file://text.vert"/>
    <source type="fragment" rid="file://text_border.frag"/>
    <block location="0">TransformBlock</block>
</shader>
