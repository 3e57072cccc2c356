<?xml version="1.0"?>
<!-- A board effect's quad: its picture tinted, shifted by the look's hue, saturation and
     lightness, its upper edge waving with the horizon's grass. -->
<shader rid="GLShader">
    <source type="vertex" rid="file://boardfx.vert"/>
    <source type="fragment" rid="file://boardfx.frag"/>
    <block location="0">TransformBlock</block>
    <block location="1">Palette</block>
</shader>
