<?xml version="1.0"?>
<!-- The visuals of a match (flashes, strikes, prompts): unlit quads showing a layer of a picture
     array, faded by their one joint's clips, alpha blended. -->
<shader rid="GLShader">
    <source type="vertex" rid="file://fx.vert"/>
    <source type="fragment" rid="file://fx.frag"/>
    <block location="0">TransformBlock</block>
    <block location="1">Palette</block>
</shader>
