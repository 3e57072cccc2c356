<?xml version="1.0"?>
<!-- A tiled grass strip: its tiles' pictures, their tips swaying, tinted as the scenery's grass. -->
<shader rid="GLShader">
    <source type="vertex" rid="file://grass.vert"/>
    <source type="fragment" rid="file://grass.frag"/>
    <block location="0">TransformBlock</block>
</shader>
