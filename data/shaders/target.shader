<?xml version="1.0"?>
<!-- The target marker: a point grown to a frame around a target unit or lane. -->
<shader rid="GLShader">
    <source type="vertex" rid="file://target.vert"/>
    <source type="geometry" rid="file://target.geom"/>
    <source type="fragment" rid="file://target.frag"/>
    <block location="0">TransformBlock</block>
</shader>
