<?xml version="1.0"?>
<!-- The units: flat low-poly figures skinned rigidly to their joints (one joint a vertex), unlit,
     coloured from a palette of swatches, trimmed in their side's colour, alpha blended. -->
<shader rid="GLShader">
    <source type="vertex" rid="file://unit.vert"/>
    <source type="fragment" rid="file://unit.frag"/>
    <block location="0">TransformBlock</block>
    <block location="1">Palette</block>
</shader>
