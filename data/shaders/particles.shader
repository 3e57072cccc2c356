<?xml version="1.0"?>
<!-- The particle systems' points, drawn as sprites of a texture array. -->
<shader rid="GLShader">
    <source type="vertex" rid="file://particles.vert"/>
    <source type="fragment" rid="file://particles.frag"/>
    <block location="0">TransformBlock</block>
</shader>
