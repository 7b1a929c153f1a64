class T {
  function OnSetup(s) {
    local p = PictureNew();
    PictureAlloc(p, 4096, 4096);
    print("convolving");
    print("convolved " + PictureApplyConvolution(p, 32, 32, array(32 * 32, 1)));
  }
  function OnDelete(s) { print("OnDelete"); } }
