<?xml version="1.0"?>
<shader rid="GLShader">
    <source type="vertex" rid="file://ui.vert"/>
    <source type="fragment" rid="file://ui.frag"/>
    <block location="0">TransformBlock</block>
</shader>
