local v = origin
for i = 0, 5000000 - 1 do v = VectorStep(v) end
print(math.floor(VectorGetX(v)))
