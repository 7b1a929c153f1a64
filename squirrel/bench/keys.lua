-- String keys built by + into a table, a line built piece by piece, len and append calls.
local t, count = {}, 0
local a = {}
local total = 0
local line = ""
for i = 0, 1000000 - 1 do
  local key = "k" .. i .. "_" .. (i % 97)
  t[key] = i
  count = count + 1
  total = total + #key
  a[#a + 1] = i
  line = line .. key
  if #line > 64 then total = total + #line; line = "" end
end
print(total .. " " .. count .. " " .. #a .. " " .. t["k12345_" .. (12345 % 97)])
