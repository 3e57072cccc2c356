<?xml version="1.0"?>
<!-- A lane's stone path: every stone of the lane in one vertex array, each stone showing a cell of
     the stone atlas blended from its "from" row to its "to" row. -->
<shader rid="GLShader">
    <source type="vertex" rid="file://stonepath.vert"/>
    <source type="fragment" rid="file://stonepath.frag"/>
    <block location="0">TransformBlock</block>
</shader>
