<?xml version="1.0"?>
<!-- A lane's stone marker: the visuals' quad showing one picture of its array, tinted as the grass. -->
<shader rid="GLShader">
    <source type="vertex" rid="file://banner.vert"/>
    <source type="fragment" rid="file://marker.frag"/>
    <block location="0">TransformBlock</block>
    <block location="1">Palette</block>
</shader>
