local helper = {}

function helper.answer()
  return 6 * 7
end

function helper.fail()
  error("the helper failed on purpose")
end

return helper
