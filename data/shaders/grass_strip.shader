<?xml version="1.0"?>
<!-- A tiled grass strip: each tile a layer of the strip's picture array, mirrored by its first
     coordinate, tinted by "HueSatLight". -->
<shader rid="GLShader">
    <source type="vertex" rid="file://grass_strip.vert"/>
    <source type="fragment" rid="file://grass_strip.frag"/>
    <block location="0">TransformBlock</block>
</shader>
