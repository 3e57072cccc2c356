<?xml version="1.0"?>
<!-- The match's scenery (sky, hills, ground, props, the sun's disc): unlit pictures on meshes
     placed and sized by their entities, tinted by "HueSatLight". -->
<shader rid="GLShader">
    <source type="vertex" rid="file://scenery.vert"/>
    <source type="fragment" rid="file://scenery.frag"/>
    <block location="0">TransformBlock</block>
</shader>
