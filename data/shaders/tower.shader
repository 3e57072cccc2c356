<?xml version="1.0"?>
<!-- A tower: its side's picture, darker and more cracked as its damage level rises, its window
     and door lit by their flashes, tinted as the grass. -->
<shader rid="GLShader">
    <source type="vertex" rid="file://banner.vert"/>
    <source type="fragment" rid="file://tower.frag"/>
    <block location="0">TransformBlock</block>
    <block location="1">Palette</block>
</shader>
